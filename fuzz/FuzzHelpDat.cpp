// Arbitrary bytes as help.dat: the help window reads its topics, lists them and opens the
// document at one of them.
#include "FuzzTextSupport.h"
#include "shell/TDHelp.h"

using namespace vistorn;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::startHome(argc, argv);
    const QByteArray page = "<html><body><a name=\"Main_window\">Main window</a></body></html>";
    fuzzing::writeFile(AppDir() + QStringLiteral("help.htm"),
                       reinterpret_cast<const std::uint8_t*>(page.constData()),
                       std::size_t(page.size()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::writeFile(AppDir() + QStringLiteral("help.dat"), data, size);
    TDHelp help;
    const QStringList topics = help.Topics();
    for (const QString& topic : topics)
        if (topic.trimmed().isEmpty() || topic.contains(QLatin1Char('\n')))
            __builtin_trap(); // a topic that leads nowhere, or two run together
    if (!topics.isEmpty())
        help.SetTopic(topics.at(int(size % std::size_t(topics.size()))));
    help.show();
    if (!topics.isEmpty() && !topics.contains(help.Topic(), Qt::CaseInsensitive))
        __builtin_trap();
    help.hide();
    return 0;
}
