#pragma once
// Records the web addresses the program hands to the desktop, in place of a browser.

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace vistorn::test {

class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public Q_SLOTS:
    void open(const QUrl& url);
};

} // namespace vistorn::test
