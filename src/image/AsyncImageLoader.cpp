/*
 * Decodes an image on a QtConcurrent worker and reports the result back on this object's thread as
 * Loaded or Failed. Request and Cancel both bump a shared generation counter, so a continuation
 * whose ticket no longer matches is dropped and only the newest request ever emits.
 */
#include "image/AsyncImageLoader.h"

#include "imaging/Imaging.h"
#include "widgets/QImageFrom.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace vistorn {

namespace {

struct Outcome {
    QImage image;
    QString error;
};

// An empty error marks success; only ImagingError is turned into a message here.
Outcome decode(const QString& path, QSize box) {
    try {
        imaging::LoadOptions options;
        options.maxWidth = box.width();
        options.maxHeight = box.height();
        return {widgets::ToQImage(imaging::loadImage(path.toStdString(), options)), {}};
    } catch (const imaging::ImagingError& error) {
        return {{}, QString::fromStdString(error.what())};
    }
}

} // namespace

AsyncImageLoader::AsyncImageLoader(QObject* parent) : QObject(parent) {}

void AsyncImageLoader::Cancel() {
    ++generation;
}

void AsyncImageLoader::Request(const QString& path, const QSize& box) {
    const quint64 ticket = ++generation;
    // QPointer lets the continuation see that the loader was destroyed before the decode finished.
    QPointer<AsyncImageLoader> self(this);
    auto future = QtConcurrent::run([path, box] { return decode(path, box); });
    future.then(this, [self, ticket, path](const Outcome& outcome) {
        if (!self || ticket != self->generation)
            return; // a newer request has taken over
        if (outcome.error.isEmpty())
            Q_EMIT self->Loaded(path, outcome.image);
        else
            Q_EMIT self->Failed(path, outcome.error);
    });
}

} // namespace vistorn
