#include "shell/TDHelp.h"

#include "text/TextHelpers.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace vistorn {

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
    CtrlWeb = new QTextBrowser(PnlContent);
    CtrlWeb->setObjectName(QStringLiteral("CtrlWeb"));
    // Links out of the help go to the desktop's browser, not into this window.
    CtrlWeb->setOpenExternalLinks(true);
    fill->addWidget(CtrlWeb);
    column->addWidget(PnlContent, 1);

    connect(DTopic, &QComboBox::currentIndexChanged, this, &TDHelp::DTopicChange);
    FormCreate();
}

void TDHelp::FormCreate() {
    QFile file(AppDir() + QStringLiteral("help.dat"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A blank line would only list an empty topic that leads nowhere.
        if (!line.trimmed().isEmpty())
            topics << line;
    }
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
        const int index = DTopic->findText(topic, Qt::MatchFixedString);
        DTopic->setCurrentIndex(index >= 0 ? index : (topics.isEmpty() ? -1 : 0));
    }
    DTopicChange();
}

void TDHelp::DTopicChange() {
    if (DTopic->currentIndex() < 0)
        return;
    topic = DTopic->currentText();
    anchor = topic;
    anchor.replace(QLatin1Char(' '), QLatin1Char('_'));
    QUrl url = QUrl::fromLocalFile(AppDir() + QStringLiteral("help.htm"));
    url.setFragment(anchor);
    CtrlWeb->setSource(url);
}

} // namespace vistorn
