#pragma once
// Decodes images for the viewer on a worker thread. Only the newest request
// matters: a result that arrives after a newer request is dropped.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

namespace vistorn {

class AsyncImageLoader : public QObject {
    Q_OBJECT
public:
    explicit AsyncImageLoader(QObject* parent = nullptr);

    // Starts decoding `path`, fitted into `box` when it is not empty (a reduced,
    // faster decode), at full size otherwise.
    void Request(const QString& path, const QSize& box = {});
    // Drops the outstanding request, if any.
    void Cancel();

Q_SIGNALS:
    void Loaded(const QString& path, const QImage& image);
    void Failed(const QString& path, const QString& message);

private:
    quint64 generation = 0;
};

} // namespace vistorn
