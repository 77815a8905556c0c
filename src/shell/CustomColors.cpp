#include "shell/CustomColors.h"

#include "platform/AtomicWrite.h"
#include "text/ColorCode.h"
#include "text/DataFile.h"

#include <QColorDialog>
#include <QHash>
#include <QList>

namespace vistorn {

namespace {

QString EntryName(int index) {
    return QStringLiteral("Color") + QChar(QLatin1Char('A').unicode() + index);
}

} // namespace

void LoadCustomColors(const QString& fileName) {
    const DataFile file = ReadDataFile(fileName);
    if (!file.ok())
        return;
    // Names are matched without regard to case, as every name=value list of the program.
    QHash<QString, QString> values;
    for (QByteArray line : file.bytes.split('\n')) {
        const QString text = QString::fromLatin1(line).trimmed();
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals > 0)
            values.insert(text.left(equals).trimmed().toLower(), text.mid(equals + 1).trimmed());
    }
    // The file replaces what an earlier use left: an entry missing, empty or unreadable
    // leaves its custom colour unset, which the dialog shows as white.
    const int count = QColorDialog::customCount();
    for (int i = 0; i < count; ++i) {
        const QString value = values.value(EntryName(i).toLower());
        bool ok = false;
        const uint code = value.toUInt(&ok, 16);
        const bool set = !value.isEmpty() && value.size() <= 6 && ok;
        QColorDialog::setCustomColor(i, set ? ColorFromCode(qint32(code), QPalette())
                                            : QColor(Qt::white));
    }
}

void SaveCustomColors(const QString& fileName) {
    QByteArray text;
    const int count = QColorDialog::customCount();
    for (int i = 0; i < count; ++i)
        text += (EntryName(i) + QLatin1Char('=') +
                 HexFromCode(CodeFromColor(QColorDialog::customColor(i))))
                    .toLatin1() +
                "\r\n";
    platform::writeFileAtomically(fileName, text);
}

} // namespace vistorn
