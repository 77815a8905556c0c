#include "convert/TDConvertImage.h"

#include "image/KvImageEn.h"
#include "widgets/ImageView.h"
#include "widgets/Prompter.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <utility>

namespace vistorn {

namespace {

template <typename Control> Control* Make(QWidget* parent, const char* name, const QRect& place) {
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(place);
    return control;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLabel* MakeHint(QWidget* parent, const char* name, int x, int y, int width) {
    QLabel* hint = MakeLabel(parent, name, QString(), x, y);
    hint->resize(width, hint->sizeHint().height());
    QPalette red = hint->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    hint->setPalette(red);
    return hint;
}

// A box of `digits` characters that takes numbers only.
QLineEdit* MakeNumberBox(QWidget* parent, const char* name, int x, int y, int digits) {
    auto* box = Make<QLineEdit>(parent, name, QRect(x, y, 16 + digits * 9, 21));
    box->setMaxLength(digits);
    box->setValidator(new QIntValidator(0, digits == 3 ? 999 : 99999, box));
    return box;
}

QSlider* MakeTrackBar(QWidget* parent, const char* name, int x, int y) {
    auto* bar = Make<QSlider>(parent, name, QRect(x, y, 314, 33));
    bar->setOrientation(Qt::Horizontal);
    bar->setRange(0, 100);
    bar->setTickInterval(10);
    bar->setTickPosition(QSlider::TicksBelow);
    return bar;
}

widgets::ImageView* MakeView(QWidget* parent, const char* name, int x) {
    auto* view = Make<widgets::ImageView>(parent, name, QRect(x, 40, 258, 210));
    view->setBackgroundColor(Qt::black);
    view->setFrameShape(QFrame::NoFrame);
    view->setAutoFit(true);
    return view;
}

QRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& text, int y, int tag) {
    auto* radio = Make<QRadioButton>(parent, name, QRect(16, y, 270, 21));
    radio->setText(text);
    radio->setProperty("tag", tag);
    return radio;
}

} // namespace

TDConvertImage::SaveFileAsker TDConvertImage::AskSaveFile;

TDConvertImage::TDConvertImage(QWidget* parent, HelpOpener opener)
    : QDialog(parent), openHelp(std::move(opener)) {
    setObjectName(QStringLiteral("DConvertImage"));
    setWindowTitle(QStringLiteral("Save Image As"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(714, 488);
    buildControls();
    wireControls();
}

TDConvertImage::~TDConvertImage() = default;

void TDConvertImage::buildControls() {
    Label1 = MakeLabel(this, "Label1", QStringLiteral("Save Format"), 8, 8);
    CmbFormat = Make<QComboBox>(this, "CmbFormat", QRect(82, 5, 143, 23));
    LSaveFormat = MakeLabel(this, "LSaveFormat", QStringLiteral("JPEG"), 88, 8);
    QFont big = LSaveFormat->font();
    big.setPointSize(16);
    LSaveFormat->setFont(big);
    LSaveFormat->adjustSize();
    QPalette blue = LSaveFormat->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    LSaveFormat->setPalette(blue);
    LSaveFormat->hide();
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Colors"), 239, 8);
    CmbColors = Make<QComboBox>(this, "CmbColors", QRect(283, 5, 206, 23));

    CtrlImage = MakeView(this, "CtrlImage", 16);
    Label3 = MakeLabel(this, "Label3", QStringLiteral("<-- Original Image"), 292, 64);
    BPreview = Make<QPushButton>(this, "BPreview", QRect(320, 136, 94, 33));
    BPreview->setText(QStringLiteral("Preview"));
    BPreview->setAutoDefault(false);
    QFont bold = BPreview->font();
    bold.setBold(true);
    bold.setPointSize(10);
    BPreview->setFont(bold);
    Label4 = MakeLabel(this, "Label4", QStringLiteral("Preview Image -->"), 347, 208);
    CtrlImage2 = MakeView(this, "CtrlImage2", 448);

    GroupBox1 = Make<QGroupBox>(this, "GroupBox1", QRect(16, 256, 298, 153));
    GroupBox1->setTitle(QStringLiteral("Resizing"));
    RBNoResize = MakeRadio(GroupBox1, "RBNoResize", QStringLiteral("Do not resize image."), 24, 4);
    RBNoResize->setChecked(true);
    RBProportional = MakeRadio(GroupBox1, "RBProportional",
                               QStringLiteral("Resize image, but keep proportional."), 48, 1);
    RBNonProportional = MakeRadio(GroupBox1, "RBNonProportional",
                                  QStringLiteral("Resize image, ignoring proportions."), 72, 2);
    LWidth = MakeLabel(GroupBox1, "LWidth", QStringLiteral("Width"), 16, 104);
    EdWidth = MakeNumberBox(GroupBox1, "EdWidth", 16, 120, 5);
    LHeight = MakeLabel(GroupBox1, "LHeight", QStringLiteral("Height"), 88, 104);
    EdHeight = MakeNumberBox(GroupBox1, "EdHeight", 88, 120, 5);

    QualityGroup = Make<QGroupBox>(this, "QualityGroup", QRect(320, 256, 377, 153));
    QualityGroup->setTitle(QStringLiteral("Other Options"));
    LQuality2 = MakeLabel(QualityGroup, "LQuality2", QStringLiteral("Quality  (0-100) "), 16, 24);
    LQuality = MakeHint(QualityGroup, "LQuality", 128, 24, 240);
    CtrlQuality = MakeTrackBar(QualityGroup, "CtrlQuality", 8, 44);
    EdQuality = MakeNumberBox(QualityGroup, "EdQuality", 328, 48, 3);
    LSmoothing2 =
        MakeLabel(QualityGroup, "LSmoothing2", QStringLiteral("Smoothing (0-100)"), 16, 88);
    LSmoothing = MakeHint(QualityGroup, "LSmoothing", 120, 88, 248);
    CtrlSmoothing = MakeTrackBar(QualityGroup, "CtrlSmoothing", 8, 104);
    EdSmoothing = MakeNumberBox(QualityGroup, "EdSmoothing", 328, 107, 3);

    auto* bevel = Make<QFrame>(this, "Bevel1", QRect(8, 424, 698, 2));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    BSave = Make<QPushButton>(this, "BSave", QRect(239, 444, 75, 25));
    BSave->setText(QStringLiteral("&Save"));
    BSave->setDefault(true);
    BCancel = Make<QPushButton>(this, "BCancel", QRect(319, 444, 75, 25));
    BCancel->setText(QStringLiteral("&Cancel"));
    BCancel->setAutoDefault(false);
    BHelp = Make<QPushButton>(this, "BHelp", QRect(400, 444, 75, 25));
    BHelp->setText(QStringLiteral("&Help"));
    BHelp->setAutoDefault(false);
}

void TDConvertImage::wireControls() {
    const auto on = [this](auto* sender, auto signal, auto work) {
        widgets::connectGuarded(sender, signal, this, this, work);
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
    if (!event->spontaneous())
        FormShow();
}

} // namespace vistorn
