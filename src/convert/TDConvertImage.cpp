/*
 * Builds the Save Image As dialog in code. The constructor creates every control, lays the
 * controls out with Qt layouts, and connects their signals last, so every member a handler reads
 * already exists when the handler can first run. Each control is parented to the dialog or to a
 * group box, so Qt deletes it along with its parent. User actions reach the handler methods
 * through platform::connectGuarded; Cancel is the exception and rejects directly. Each show the
 * program requests runs FormShow, then resizes the dialog to fit and centres it.
 */
#include "convert/TDConvertImage.h"

#include "image/KvImageEn.h"
#include "platform/Prompter.h"
#include "widgets/ImageView.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <utility>

namespace vistorn {

namespace {

// Passing the parent makes Qt own the control, and the object name matches the member's name so
// the control can be found with findChild.
template <typename Control> Control* Make(QWidget* parent, const char* name) {
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Starts empty. Only the window-text colour role turns red; the rest of the inherited palette
// stays.
QLabel* MakeHint(QWidget* parent, const char* name) {
    QLabel* hint = MakeLabel(parent, name, QString());
    QPalette red = hint->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    hint->setPalette(red);
    return hint;
}

// Hidden, the widget keeps its room, so the dialog does not jump as options come and go.
void KeepRoomWhenHidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

// A box of `digits` characters that takes numbers only, wide enough for them in its font.
QLineEdit* MakeNumberBox(QWidget* parent, const char* name, int digits) {
    // maxLength and the validator agree: 3 digits allow 0 to 999, and any other count allows 0 to
    // 99999. The width measures one digit more than allowed, plus 16 to 40 pixels. The validator
    // is parented to the box, so it is deleted with it.
    auto* box = Make<QLineEdit>(parent, name);
    box->setMaxLength(digits);
    box->setValidator(new QIntValidator(0, digits == 3 ? 999 : 99999, box));
    const int text = box->fontMetrics().horizontalAdvance(QString(digits + 1, QLatin1Char('0')));
    box->setMinimumWidth(text + 16);
    box->setMaximumWidth(text + 40);
    KeepRoomWhenHidden(box);
    return box;
}

// The range 0 to 100 matches the range the Quality and Smoothing captions state, with a tick every
// 10.
QSlider* MakeTrackBar(QWidget* parent, const char* name) {
    auto* bar = Make<QSlider>(parent, name);
    bar->setOrientation(Qt::Horizontal);
    bar->setRange(0, 100);
    bar->setTickInterval(10);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setMinimumWidth(240);
    return bar;
}

widgets::ImageView* MakeView(QWidget* parent, const char* name) {
    auto* view = Make<widgets::ImageView>(parent, name);
    view->setMinimumSize(258, 210);
    view->setBackgroundColor(Qt::black);
    view->setFrameShape(QFrame::NoFrame);
    view->setAutoFit(true);
    return view;
}

// The "tag" property holds the button's SaveFlags mode: 4 is SaveNoResize, 1 is SaveProportional
// and 2 is SaveExact.
QRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& text, int tag) {
    auto* radio = Make<QRadioButton>(parent, name);
    radio->setText(text);
    radio->setProperty("tag", tag);
    return radio;
}

} // namespace

// A static member, so every dialog shares this one asker; it is default-initialised here.
TDConvertImage::SaveFileAsker TDConvertImage::AskSaveFile;

TDConvertImage::TDConvertImage(QWidget* parent, HelpOpener opener)
    : QDialog(parent), openHelp(std::move(opener)) {
    setObjectName(QStringLiteral("DConvertImage"));
    setWindowTitle(QStringLiteral("Save Image As"));
    // CustomizeWindowHint with only WindowTitleHint gives a title bar without close, minimise or
    // maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The order matters: layOutControls and wireControls use the members that buildControls sets.
    buildControls();
    layOutControls();
    wireControls();
    // Never smaller than 714 x 488, even when the layout would allow less.
    resize(sizeHint().expandedTo(QSize(714, 488)));
}

TDConvertImage::~TDConvertImage() = default;

void TDConvertImage::buildControls() {
    Label1 = MakeLabel(this, "Label1", QStringLiteral("Save Format"));
    CmbFormat = Make<QComboBox>(this, "CmbFormat");
    LSaveFormat = MakeLabel(this, "LSaveFormat", QStringLiteral("JPEG"));
    QFont big = LSaveFormat->font();
    big.setPointSize(16);
    LSaveFormat->setFont(big);
    QPalette blue = LSaveFormat->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    LSaveFormat->setPalette(blue);
    LSaveFormat->hide();
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Colors"));
    CmbColors = Make<QComboBox>(this, "CmbColors");
    CmbColors->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    CtrlImage = MakeView(this, "CtrlImage");
    Label3 = MakeLabel(this, "Label3", QStringLiteral("<-- Original Image"));
    BPreview = Make<QPushButton>(this, "BPreview");
    BPreview->setText(QStringLiteral("Preview"));
    BPreview->setAutoDefault(false);
    QFont bold = BPreview->font();
    bold.setBold(true);
    BPreview->setFont(bold);
    BPreview->setMinimumHeight(33);
    Label4 = MakeLabel(this, "Label4", QStringLiteral("Preview Image -->"));
    CtrlImage2 = MakeView(this, "CtrlImage2");
    LFileSize = MakeLabel(this, "LFileSize", QString());

    GroupBox1 = Make<QGroupBox>(this, "GroupBox1");
    GroupBox1->setTitle(QStringLiteral("Resizing"));
    RBNoResize = MakeRadio(GroupBox1, "RBNoResize", QStringLiteral("Do not resize image."), 4);
    // Checked before any signal is wired, so this preselection triggers no handler.
    RBNoResize->setChecked(true);
    RBProportional = MakeRadio(GroupBox1, "RBProportional",
                               QStringLiteral("Resize image, but keep proportional."), 1);
    RBNonProportional = MakeRadio(GroupBox1, "RBNonProportional",
                                  QStringLiteral("Resize image, ignoring proportions."), 2);
    LWidth = MakeLabel(GroupBox1, "LWidth", QStringLiteral("Width"));
    KeepRoomWhenHidden(LWidth);
    EdWidth = MakeNumberBox(GroupBox1, "EdWidth", 5);
    LHeight = MakeLabel(GroupBox1, "LHeight", QStringLiteral("Height"));
    KeepRoomWhenHidden(LHeight);
    EdHeight = MakeNumberBox(GroupBox1, "EdHeight", 5);

    QualityGroup = Make<QGroupBox>(this, "QualityGroup");
    QualityGroup->setTitle(QStringLiteral("Other Options"));
    KeepRoomWhenHidden(QualityGroup);
    LQuality2 = MakeLabel(QualityGroup, "LQuality2", QStringLiteral("Quality  (0-100) "));
    LQuality = MakeHint(QualityGroup, "LQuality");
    CtrlQuality = MakeTrackBar(QualityGroup, "CtrlQuality");
    EdQuality = MakeNumberBox(QualityGroup, "EdQuality", 3);
    LSmoothing2 = MakeLabel(QualityGroup, "LSmoothing2", QStringLiteral("Smoothing (0-100)"));
    LSmoothing = MakeHint(QualityGroup, "LSmoothing");
    CtrlSmoothing = MakeTrackBar(QualityGroup, "CtrlSmoothing");
    EdSmoothing = MakeNumberBox(QualityGroup, "EdSmoothing", 3);

    BSave = Make<QPushButton>(this, "BSave");
    BSave->setText(QStringLiteral("&Save"));
    // Save is the default button and the other buttons opt out of auto-default, so Enter in the
    // number boxes activates Save.
    BSave->setDefault(true);
    BCancel = Make<QPushButton>(this, "BCancel");
    BCancel->setText(QStringLiteral("&Cancel"));
    BCancel->setAutoDefault(false);
    BHelp = Make<QPushButton>(this, "BHelp");
    BHelp->setText(QStringLiteral("&Help"));
    BHelp->setAutoDefault(false);
}

// Laid out by Qt, so no caption is cut or covered at any font size.
void TDConvertImage::layOutControls() {
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(Label1);
    formatRow->addWidget(CmbFormat);
    formatRow->addWidget(LSaveFormat); // shown in the drop-down's place when it is hidden
    formatRow->addSpacing(16);
    formatRow->addWidget(Label2);
    formatRow->addWidget(CmbColors);
    formatRow->addStretch(1);

    auto* middle = new QVBoxLayout;
    middle->addWidget(Label3, 0, Qt::AlignLeft);
    middle->addStretch(1);
    middle->addWidget(BPreview, 0, Qt::AlignHCenter);
    middle->addStretch(1);
    middle->addWidget(Label4, 0, Qt::AlignRight);
    // The file size sits in a row of its own under the preview, so both pictures keep
    // one height.
    auto* pictures = new QGridLayout;
    pictures->addWidget(CtrlImage, 0, 0);
    pictures->addLayout(middle, 0, 1);
    pictures->addWidget(CtrlImage2, 0, 2);
    pictures->addWidget(LFileSize, 1, 2, Qt::AlignHCenter);
    // Columns 0 and 2 stretch equally, so the two views share the spare width while the middle
    // column keeps its natural width.
    pictures->setColumnStretch(0, 1);
    pictures->setColumnStretch(2, 1);
    pictures->setRowStretch(0, 1);

    auto* sizes = new QGridLayout;
    sizes->addWidget(LWidth, 0, 0);
    sizes->addWidget(LHeight, 0, 1);
    sizes->addWidget(EdWidth, 1, 0);
    sizes->addWidget(EdHeight, 1, 1);
    // An empty stretching third column keeps both boxes packed at the left.
    sizes->setColumnStretch(2, 1);
    // Layouts created with a widget install themselves on that widget; the others are adopted when
    // passed to addLayout.
    auto* resizing = new QVBoxLayout(GroupBox1);
    for (QRadioButton* radio : {RBNoResize, RBProportional, RBNonProportional})
        resizing->addWidget(radio);
    resizing->addLayout(sizes);
    resizing->addStretch(1);

    auto* qualityGrid = new QGridLayout(QualityGroup);
    qualityGrid->addWidget(LQuality2, 0, 0);
    qualityGrid->addWidget(LQuality, 0, 1, 1, 2);
    qualityGrid->addWidget(CtrlQuality, 1, 0, 1, 2);
    qualityGrid->addWidget(EdQuality, 1, 2);
    qualityGrid->addWidget(LSmoothing2, 2, 0);
    qualityGrid->addWidget(LSmoothing, 2, 1, 1, 2);
    qualityGrid->addWidget(CtrlSmoothing, 3, 0, 1, 2);
    qualityGrid->addWidget(EdSmoothing, 3, 2);
    // Column 1 takes the spare width, so the bars grow while the number boxes in column 2 keep
    // their width.
    qualityGrid->setColumnStretch(1, 1);

    auto* options = new QHBoxLayout;
    options->addWidget(GroupBox1);
    // The quality group takes the row's spare width; the resizing group keeps its natural width.
    options->addWidget(QualityGroup, 1);

    auto* bevel = Make<QFrame>(this, "Bevel1");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {BSave, BCancel, BHelp})
        buttons->addWidget(button);
    buttons->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->addLayout(formatRow);
    column->addLayout(pictures, 1);
    column->addLayout(options);
    column->addWidget(bevel);
    column->addLayout(buttons);
}

void TDConvertImage::wireControls() {
    // Wraps platform::connectGuarded with the dialog as both context and guard object, so every
    // handler below is connected the same way.
    const auto on = [this](auto* sender, auto signal, auto work) {
        platform::connectGuarded(sender, signal, this, this, work);
    };
    on(CmbFormat, &QComboBox::currentIndexChanged, [this](int) { CmbFormatChange(); });
    on(CtrlQuality, &QSlider::valueChanged, [this](int) { CtrlQualityChange(); });
    on(EdQuality, &QLineEdit::textChanged, [this](const QString&) { EdQualityChange(); });
    on(CtrlSmoothing, &QSlider::valueChanged, [this](int) { CtrlSmoothingChange(); });
    on(EdSmoothing, &QLineEdit::textChanged, [this](const QString&) { EdSmoothingChange(); });
    for (QRadioButton* radio : {RBNoResize, RBProportional, RBNonProportional})
        on(radio, &QRadioButton::clicked, [this, radio](bool) { RBNoResizeClick(radio); });
    on(EdWidth, &QLineEdit::textChanged, [this](const QString&) { EdWidthChange(); });
    on(EdHeight, &QLineEdit::textChanged, [this](const QString&) { EdHeightChange(); });
    on(BPreview, &QPushButton::clicked, [this](bool) { BPreviewClick(); });
    on(BSave, &QPushButton::clicked, [this](bool) { BSaveClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    on(BHelp, &QPushButton::clicked, [this](bool) { BHelpClick(); });
}

void TDConvertImage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example when a minimised window is
    // restored. FormShow runs only for shows the program requests.
    if (event->spontaneous())
        return;
    FormShow();
    // Centred on the screen, as large as the captions FormShow has set need.
    layout()->activate();
    resize(size().expandedTo(minimumSizeHint()));
    // screen() can be null, in which case the dialog stays where it is. Otherwise its centre moves
    // to the centre of the screen's available area, which excludes taskbars.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace vistorn
