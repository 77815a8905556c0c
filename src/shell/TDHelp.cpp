/*
 * A help dialog with a topic drop-down above a text browser. On construction, FormCreate reads
 * help.dat from the program's folder into the topic list, one topic per non-blank line. Open
 * checks both help files, warns about the ones it cannot find, and runs the dialog only when
 * help.htm is there. Each show refills the drop-down and selects the stored topic, or the first
 * one. DTopicChange then loads help.htm at that topic's anchor. HelpBrowser reads the local
 * document and its pictures through ReadDataFile, not the browser's own loader.
 */
#include "shell/TDHelp.h"

#include "platform/Prompter.h"
#include "text/DataFile.h"
#include "text/TextHelpers.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace vistorn {

namespace {

// These names are appended to AppDir() directly, with no separator added here.
const QString helpDat = QStringLiteral("help.dat");
const QString helpHtm = QStringLiteral("help.htm");

// Reads the document and its pictures only when they are regular files: the browser's own
// loading would block for ever on a FIFO of that name.
class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        // Relative names, such as the pictures in help.htm, are resolved against the page being
        // shown.
        const QUrl url = name.isRelative() ? source().resolved(name) : name;
        if (!url.isLocalFile())
            return QTextBrowser::loadResource(type, name);
        const DataFile file = ReadDataFile(url.toLocalFile());
        // A failed read returns an invalid QVariant, the same result as a resource that is not
        // found.
        return file.ok() ? QVariant(file.bytes) : QVariant();
    }
};

} // namespace

TDHelp::TDHelp(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DHelp"));
    setWindowTitle(QStringLiteral("Help"));
    resize(702, 546);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    PnlToolbar = new QWidget(this);
    PnlToolbar->setObjectName(QStringLiteral("PnlToolbar"));
    PnlToolbar->setFixedHeight(32);
    auto* row = new QHBoxLayout(PnlToolbar);
    row->setContentsMargins(8, 4, 8, 4);
    Label1 = new QLabel(QStringLiteral("Topic"), PnlToolbar);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    DTopic = new QComboBox(PnlToolbar);
    DTopic->setObjectName(QStringLiteral("DTopic"));
    DTopic->setEditable(false);
    DTopic->setFixedWidth(273);
    row->addWidget(Label1);
    row->addWidget(DTopic);
    row->addStretch();
    column->addWidget(PnlToolbar);

    PnlContent = new QWidget(this);
    PnlContent->setObjectName(QStringLiteral("PnlContent"));
    auto* fill = new QVBoxLayout(PnlContent);
    fill->setContentsMargins(0, 0, 0, 0);
    CtrlWeb = new HelpBrowser(PnlContent);
    CtrlWeb->setObjectName(QStringLiteral("CtrlWeb"));
    // Links out of the help go to the desktop's browser, not into this window.
    CtrlWeb->setOpenExternalLinks(true);
    fill->addWidget(CtrlWeb);
    column->addWidget(PnlContent, 1);

    // Connected before FormCreate, which fills only the topic list and not the drop-down, so
    // nothing is loaded during construction.
    connect(DTopic, &QComboBox::currentIndexChanged, this, &TDHelp::DTopicChange);
    FormCreate();
}

void TDHelp::FormCreate() {
    const DataFile file = ReadDataFile(AppDir() + helpDat);
    // This records whether the file could be read, apart from how many topics it holds. A readable
    // help.dat with only blank lines is not reported missing.
    topicsRead = file.ok();
    if (!topicsRead)
        return;
    // The text is read as UTF-8. A trailing \r is chopped, so files with LF and CRLF line ends
    // give the same topics.
    const QString text = QString::fromUtf8(file.bytes);
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A blank line would only list an empty topic that leads nowhere.
        if (!line.trimmed().isEmpty())
            topics << line;
    }
}

QStringList TDHelp::MissingFiles() const {
    QStringList missing;
    if (!topicsRead)
        missing << helpDat;
    if (!QFileInfo(AppDir() + helpHtm).isFile()) // never opens it, so a FIFO cannot block
        missing << helpHtm;
    return missing;
}

void TDHelp::Open() {
    const QStringList missing = MissingFiles();
    if (!missing.isEmpty()) {
        // MissingFiles returns at most two names, so one or two is the only choice here.
        const QString text =
            missing.size() == 1
                ? QStringLiteral("The help file \"%1\" is missing or cannot be read.")
                      .arg(missing.first())
                : QStringLiteral("The help files \"%1\" and \"%2\" are missing or cannot be "
                                 "read.")
                      .arg(missing.at(0), missing.at(1));
        platform::Prompter::tell(
            parentWidget(), platform::Prompt::Kind::Warning, QStringLiteral("Help"),
            text + QStringLiteral(" They were looked for in the folder \"%1\".").arg(AppDir()));
    }
    // Without the document the window would only be blank.
    if (!missing.contains(helpHtm))
        exec();
}

void TDHelp::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TDHelp::FormShow() {
    {
        // Filling and selecting must not navigate twice; the one call below does.
        const QSignalBlocker blocker(DTopic);
        DTopic->clear();
        DTopic->addItems(topics);
        // MatchFixedString compares whole texts without regard to case, so a stored "slide show"
        // still finds "Slide Show".
        const int index = DTopic->findText(topic, Qt::MatchFixedString);
        // A topic that is not found falls back to the first topic. With no topics the index is -1.
        DTopic->setCurrentIndex(index >= 0 ? index : (topics.isEmpty() ? -1 : 0));
    }
    // Called directly because the signals were blocked. This also reloads the page when the index
    // did not change.
    DTopicChange();
}

void TDHelp::DTopicChange() {
    if (DTopic->currentIndex() < 0)
        return;
    topic = DTopic->currentText();
    anchor = topic;
    // For example, the topic "Slide show" gives the anchor "Slide_show" and the URL
    // …/help.htm#Slide_show.
    anchor.replace(QLatin1Char(' '), QLatin1Char('_'));
    QUrl url = QUrl::fromLocalFile(AppDir() + helpHtm);
    url.setFragment(anchor);
    CtrlWeb->setSource(url);
}

} // namespace vistorn
