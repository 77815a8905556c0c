// The viewer's side of an animated file: each frame the player shows becomes the picture and
// replaces the one on screen, keeping zoom, fit, scroll position and selection as they are.
#include "image/KvImageEn.h"
#include "widgets/AnimationPlayer.h"
#include "widgets/ImageView.h"

namespace vistorn {

void KvImageEn::wireAnimation() {
    animation = std::make_unique<widgets::AnimationPlayer>(View);
    connect(animation.get(), &widgets::AnimationPlayer::frameShown, this,
            [this] { showAnimationFrame(); });
    connect(animation.get(), &widgets::AnimationPlayer::stateChanged, this,
            [this] { Q_EMIT AnimationChanged(); });
    connect(animation.get(), &widgets::AnimationPlayer::damaged, this, [this](const QString& note) {
        View->setMessage(note);
        Q_EMIT LoadNote(note);
    });
}

void KvImageEn::showAnimationFrame() {
    if (std::shared_ptr<const imaging::Image> frame = animation->decodedFrame())
        picture = std::move(frame);
    // The same size as the frame before: setImage keeps zoom, fit, scroll and selection.
    View->setImage(animation->shownImage());
    Q_EMIT AnimationChanged();
}

QString KvImageEn::FrameNote() const {
    if (!animation || !animation->animated() || animation->frameNumber() == 0)
        return {};
    return QStringLiteral("frame %1 of %2")
        .arg(animation->frameNumber())
        .arg(animation->frameCount());
}

} // namespace vistorn
