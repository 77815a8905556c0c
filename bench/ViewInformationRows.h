#pragma once

#include <QString>
#include <vector>

namespace vistorn {
class KvImageEn;
namespace widgets {
class ImageView;
}
} // namespace vistorn

namespace vistorn::bench {

// What the Image Information panel reads for a 24-megapixel camera JPEG, each as its jobs do.
struct InformationFigures {
    std::vector<double> facts;           // the file's, picture's and camera's lines
    std::vector<double> fittedHistogram; // of the fitted picture, once it is on screen
    std::vector<double> fullHistogram;   // of the full picture, sampled
    std::vector<double> afterFitted;     // facts and histogram, once the fitted picture shows
};

// Writes a camera JPEG made of `source` with a camera's EXIF into `folder` and shows it in
// `view` a few times, timing the panel's work at each step.
InformationFigures timeInformation(KvImageEn& viewer, widgets::ImageView& view,
                                   const QString& source, const QString& folder);
void printInformation(const InformationFigures& figures);

} // namespace vistorn::bench
