#pragma once

#include <stdexcept>
#include <string>

namespace vistorn::imaging {

// The one error type that leaves the image engine. The kind lets callers react (show a
// placeholder, refuse a save) and the message is fit to be shown to the user as it is.
class ImagingError : public std::runtime_error {
public:
    enum class Kind {
        CannotOpen,        // missing, unreadable, not a regular file
        NotAnImage,        // the content is no image format that is known
        UnsupportedFormat, // a known format that cannot be decoded or written here
        Corrupt,           // damaged or truncated data
        TooLarge,          // more pixels than the pixel limit allows
        CannotWrite,       // the target could not be written
        Cancelled,         // the caller asked the work to stop
    };

    ImagingError(Kind kind, const std::string& message);

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

const char* kindName(ImagingError::Kind kind) noexcept;

} // namespace vistorn::imaging
