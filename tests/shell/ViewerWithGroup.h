#pragma once
// A viewer and strip driven by an image group over a temporary folder, as the main
// window wires them, for the tests of settling edits.

#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QCoreApplication>

namespace vistorn::test {

struct ViewerWithGroup {
    ViewerWithGroup() { group->Attach(&view, &strip, &viewer); }
    ~ViewerWithGroup() {
        group->Release();
        // A released group goes from the event loop; free it before what it shows in.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ViewerWithGroup(const ViewerWithGroup&) = delete;
    ViewerWithGroup& operator=(const ViewerWithGroup&) = delete;

    TempFolder folder;
    widgets::ImageView view;
    widgets::ThumbStrip strip;
    KvImageEn viewer{&view};
    KvImageGroup* group = new KvImageGroup(QString());
};

} // namespace vistorn::test
