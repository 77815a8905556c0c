// The main window's panes, toolbar and menu bar, named as the rest of the
// program finds them.

#include "shell/TDMain.h"
#include "widgets/FolderLink.h"
#include "widgets/FolderTree.h"
#include "widgets/ImageView.h"
#include "widgets/PlacesDropdown.h"
#include "widgets/ThumbStrip.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vistorn {

namespace {

// Builds the main window's widget tree. buildPanes makes a central panel holding a horizontal
// splitter, with the navigator on the left and the toolbar over the image view on the right. The
// navigator is the places dropdown and the folder tree, above the thumbnail strip. buildPanes then
// calls buildToolbar and buildMenu and creates three single-shot timers. Panes, controls, actions
// and timers get object names because other code looks them up with findChild, as the wire
// functions do. Menu and toolbar rows come from constant tables, and every command is created
// disabled, so each one stays dead until its wiring code enables it.
QWidget* namedPanel(const char* name, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

// The timer is single-shot with an interval in milliseconds, and it is not started here.
QTimer* namedTimer(const char* name, int interval, QObject* parent) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    timer->setSingleShot(true);
    return timer;
}

// One row of the menu bar: object name, caption and shortcut; a name of "-" is a separator.
struct MenuItem {
    // Becomes the QAction's object name, which is how wiring code finds the item, e.g.
    // "MPrintImage".
    const char* name;
    const char* caption;
    // Null means no shortcut; otherwise the text is parsed by QKeySequence, e.g. "Ctrl+I" or
    // "Space".
    const char* shortcut = nullptr;
};

struct Menu {
    const char* caption;
    std::initializer_list<MenuItem> items;
};

// Menus appear on the bar in this order, and items in their listed order. The same caption "Check
// for updates ..." appears twice, as MUpdates1 and MUpdates2, and wireAbout connects both.
const Menu menus[] = {
    {"&File",
     {{"MnuRename", "Rename Image ..."},
      {"MDelete", "&Delete Image", "Del"},
      {"N6", "-"},
      {"MPrintImage", "&Print Image ..."},
      {"MSaveImage", "Save Image ..."},
      {"MSaveImageAs", "&Save Image As ..."},
      {"N5", "-"},
      {"MUpdates1", "Check for updates ..."},
      {"N4", "-"},
      {"Exit1", "E&xit"}}},
    {"&Options",
     {{"SetNavigatorWindowColor1", "Set Navigator Window &Color ..."},
      {"SetImageBackgroundColor1", "Set &Image Background Color ..."},
      {"SetFont1", "Set Font ..."},
      {"MColorManagement", "Color &Management"},
      {"MCameraThumbnails", "Camera &Thumbnails"},
      {"MDeleteToTrash", "Move &Deleted Images to Trash"},
      {"N3", "-"},
      {"MThumbSettings", "&Application Settings ..."}}},
    {"&Show",
     {{"MPlay", "&Play/Stop"},
      {"MPrevSlide", "&Previous Slide", "F5"},
      {"MNextSlide", "&Next Slide", "F6"},
      {"N8", "-"},
      {"MPauseAnimation", "P&ause Animation", "Space"},
      {"MNextFrame", "Next &Frame", "."},
      {"MPrevFrame", "Pre&vious Frame", ","},
      {"N10", "-"},
      {"MInformation", "Image &Information", "Ctrl+I"},
      {"N11", "-"},
      {"MSortName", "Sort by &Name"},
      {"MSortDateTaken", "Sort by Date &Taken"},
      {"MSortModified", "Sort by Date &Modified"},
      {"MSortSize", "Sort by &Size"},
      {"MSortType", "Sort by T&ype"},
      {"MSortReverse", "&Reverse Order"}}},
    {"&Image",
     {{"MUndo", "&Undo"},
      {"MRedo", "Re&do"},
      {"N9", "-"},
      {"MRotateRight", "&Rotate"},
      {"MFlipHoriz", "Flip &Horizontal"},
      {"MFlipVert", "Flip &Vertical"},
      {"MCrop", "&Crop"},
      {"N7", "-"},
      {"MBrightenImage", "&Brighten Image"},
      {"MDarkenImage", "&Darken Image"},
      {"MEqualize", "&Equalize Image"},
      {"N1", "-"},
      {"MReloadImage", "Reload Image"}}},
    {"&Help",
     {{"Contents1", "&Contents ..."},
      {"MUpdates2", "Check for updates ..."},
      {"N2", "-"},
      {"About1", "&About ..."}}},
};

// The toolbar's buttons, left to right, with their hints and pictures.
struct ToolButton {
    const char* name;
    const char* hint;
    // A standard pixmap of the current style, turned into the button's icon by buildToolbar.
    QStyle::StandardPixmap icon;
};

// These buttons sit left of the zoom box. BPlay, BSelHand, BSelZoom and BSelRect are made
// checkable by name in buildToolbar, so a renamed entry there must be renamed in both places.
const ToolButton leftButtons[] = {
    {"BPrev", "Backs up an image", QStyle::SP_ArrowBack},
    {"BPlay", "Starts and stops the slide show", QStyle::SP_MediaPlay},
    {"BNext", "Advances one image", QStyle::SP_ArrowForward},
    {"BFullScreen", "Show full screen", QStyle::SP_TitleBarMaxButton},
    {"BSetColor", "Set Background Color", QStyle::SP_DesktopIcon},
    {"BSetFont", "Set Font", QStyle::SP_FileDialogDetailedView},
    {"BSelHand", "Use mouse to move around inside image", QStyle::SP_ArrowUp},
    {"BSelZoom", "Zoom to rectangular area", QStyle::SP_FileDialogContentsView},
    {"BSelRect", "Crop Selection - to crop click on the crop button",
     QStyle::SP_TitleBarNormalButton},
};

// These buttons sit right of the zoom box and its "%" label.
const ToolButton rightButtons[] = {
    {"BRotateRight", "Rotate the image to the right", QStyle::SP_BrowserReload},
    {"BFlipHoriz", "Flips the image horizontally", QStyle::SP_ArrowRight},
    {"BFlipVert", "Flips image vertically", QStyle::SP_ArrowDown},
    {"BCrop", "Crop Image to selected area", QStyle::SP_DialogResetButton},
    {"BBrighten", "Brighten Image", QStyle::SP_DialogYesButton},
    {"BDarken", "Darken image", QStyle::SP_DialogNoButton},
    {"BEqualize", "Equalize Image", QStyle::SP_DialogApplyButton},
    {"BDelete", "Delete the selected image", QStyle::SP_TrashIcon},
};

} // namespace

// Appends the button to panel->layout(), so the panel's layout must exist before the first call;
// buildToolbar creates it first.
QToolButton* TDMain::addToolButton(QWidget* panel, const char* name, const char* hint) {
    auto* button = new QToolButton(panel);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QString::fromUtf8(hint));
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    button->setEnabled(false); // each command is enabled where its work is wired
    panel->layout()->addWidget(button);
    return button;
}

void TDMain::buildToolbar(QWidget* panel) {
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    for (const ToolButton& spec : leftButtons)
        addToolButton(panel, spec.name, spec.hint)->setIcon(style()->standardIcon(spec.icon));
    // This lookup must come after the left loop, because findChild returns null for a button not
    // yet made.
    for (const char* mode : {"BPlay", "BSelHand", "BSelZoom", "BSelRect"})
        panel->findChild<QToolButton*>(QString::fromLatin1(mode))->setCheckable(true);

    DZoom = new QComboBox(panel);
    DZoom->setObjectName(QStringLiteral("DZoom"));
    DZoom->setToolTip(QStringLiteral("Zoom"));
    // The box is editable, so a zoom can be typed as well as picked. "Fit" is the one non-numeric
    // entry; the other entries are percentages, read with the "%" label beside them.
    DZoom->setEditable(true);
    DZoom->addItems({"Fit", "10", "25", "33", "50", "66", "100", "150", "200", "300", "400", "600",
                     "800", "1600"});
    DZoom->setEnabled(false);
    row->addWidget(DZoom);
    row->addWidget(new QLabel(QStringLiteral("%"), panel));

    for (const ToolButton& spec : rightButtons)
        addToolButton(panel, spec.name, spec.hint)->setIcon(style()->standardIcon(spec.icon));
    // The trailing stretch keeps the buttons packed to the left as the panel widens.
    row->addStretch(1);
}

void TDMain::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("CtrlMenu"));
    for (const Menu& menu : menus) {
        QMenu* popup = bar->addMenu(QString::fromUtf8(menu.caption));
        for (const MenuItem& item : menu.items) {
            // A separator is chosen by the caption "-", not by the name. The separator still
            // receives its row's name (e.g. "N6") and no text.
            QAction* action = QString::fromLatin1(item.caption) == QLatin1String("-")
                                  ? popup->addSeparator()
                                  : popup->addAction(QString::fromUtf8(item.caption));
            action->setObjectName(QString::fromLatin1(item.name));
            if (item.shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
            // Separators are left enabled; every real command starts disabled.
            if (!action->isSeparator())
                action->setEnabled(false); // each command is enabled where its work is wired
        }
    }
    // These lookups run after the loop, since the actions exist only once it has finished. MCrop
    // is hidden, but it stays among the menu's actions and can still be found by name.
    findChild<QAction*>(QStringLiteral("MPlay"))->setCheckable(true);
    findChild<QAction*>(QStringLiteral("MCrop"))->setVisible(false);
}

void TDMain::buildPanes() {
    PnlMain = namedPanel("PnlMain", this);
    setCentralWidget(PnlMain);
    auto* mainLayout = new QHBoxLayout(PnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    // With collapsing off, dragging a handle cannot shrink a pane to nothing.
    CtrlSplitMain = new QSplitter(Qt::Horizontal, PnlMain);
    CtrlSplitMain->setObjectName(QStringLiteral("CtrlSplitMain"));
    CtrlSplitMain->setChildrenCollapsible(false);
    mainLayout->addWidget(CtrlSplitMain);

    PnlNav = namedPanel("PnlNav", CtrlSplitMain);
    auto* navLayout = new QVBoxLayout(PnlNav);
    navLayout->setContentsMargins(0, 0, 0, 0);
    CtrlSplitNav = new QSplitter(Qt::Vertical, PnlNav);
    CtrlSplitNav->setObjectName(QStringLiteral("CtrlSplitNav"));
    CtrlSplitNav->setChildrenCollapsible(false);
    CtrlSplitNav->setHandleWidth(3);
    navLayout->addWidget(CtrlSplitNav);

    PnlDir = namedPanel("PnlDir", CtrlSplitNav);
    auto* dirLayout = new QVBoxLayout(PnlDir);
    dirLayout->setContentsMargins(0, 0, 0, 0);
    dirLayout->setSpacing(0);
    CtrlDirDropdown = new widgets::PlacesDropdown(PnlDir);
    CtrlDirDropdown->setObjectName(QStringLiteral("CtrlDirDropdown"));
    CtrlDirDropdown->setRowHeights(22, 16);
    CtrlDir = new widgets::FolderTree(PnlDir);
    CtrlDir->setObjectName(QStringLiteral("CtrlDir"));
    dirLayout->addWidget(CtrlDirDropdown);
    dirLayout->addWidget(CtrlDir, 1);
    // FolderLink is given both the dropdown and the tree, and it is owned by the window rather
    // than by the pane.
    CtrlDirLink = new widgets::FolderLink(CtrlDirDropdown, CtrlDir, this);
    CtrlDirLink->setObjectName(QStringLiteral("CtrlDirLink"));

    CtrlThumbs = new widgets::ThumbStrip(CtrlSplitNav);
    CtrlThumbs->setObjectName(QStringLiteral("CtrlThumbs"));
    CtrlThumbs->setThumbSize(108, 112);
    CtrlThumbs->setImageBorderColor(Qt::black);
    // Adding both widgets explicitly fixes their order: the folder part at index 0 and the strip
    // at index 1, which the stretch factor below relies on.
    CtrlSplitNav->addWidget(PnlDir);
    CtrlSplitNav->addWidget(CtrlThumbs);
    CtrlSplitNav->setStretchFactor(1, 1); // the folder part keeps its height as the window grows
    // These are starting heights of 156 and 500 pixels. QSplitter scales them in proportion when
    // the real height differs.
    CtrlSplitNav->setSizes({156, 500});

    PnlSlide = namedPanel("PnlSlide", CtrlSplitMain);
    auto* slideLayout = new QVBoxLayout(PnlSlide);
    slideLayout->setContentsMargins(0, 0, 0, 0);
    slideLayout->setSpacing(0);
    PnlImageControls = namedPanel("PnlImageControls", PnlSlide);
    // A fixed 40-pixel height keeps the toolbar row, with its 24×24 icons, from growing with the
    // window.
    PnlImageControls->setFixedHeight(40);
    // The panel must exist before buildToolbar runs, because the toolbar installs its layout on
    // it.
    buildToolbar(PnlImageControls);
    CtrlImage = new widgets::ImageView(PnlSlide);
    CtrlImage->setObjectName(QStringLiteral("CtrlImage"));
    CtrlImage->setFrameShape(QFrame::NoFrame);
    CtrlImage->setAutoFit(true);
    slideLayout->addWidget(PnlImageControls);
    slideLayout->addWidget(CtrlImage, 1);

    CtrlSplitMain->addWidget(PnlNav);
    CtrlSplitMain->addWidget(PnlSlide);
    CtrlSplitMain->setStretchFactor(1, 1); // the navigator keeps its width as the window grows
    // Starting widths are 194 pixels for the navigator and 798 for the image side, scaled in
    // proportion to the window.
    CtrlSplitMain->setSizes({194, 798});

    // buildMenu runs after the panes exist, and before any wiring that looks up actions by name.
    buildMenu();
    statusBar()->setSizeGripEnabled(true);
    // The three timers are parented to the window so they are found by name and freed with it.
    // Their intervals are 140, 1800 and 600 ms.
    CtrlStartTimer = namedTimer("CtrlStartTimer", 140, this);
    CtrlCloseTimer = namedTimer("CtrlCloseTimer", 1800, this);
    CtrlSelTimer = namedTimer("CtrlSelTimer", 600, this);
}

} // namespace vistorn
