/*
 * Builds the engine's single error type and gives each kind a short lower-case name, for logs or
 * messages.
 */
#include "imaging/ImagingError.h"

namespace vistorn::imaging {

ImagingError::ImagingError(Kind kind, const std::string& message)
    : std::runtime_error(message), kind_(kind) {}

const char* kindName(ImagingError::Kind kind) noexcept {
    switch (kind) {
    case ImagingError::Kind::CannotOpen:
        return "cannot open";
    case ImagingError::Kind::NotAnImage:
        return "not an image";
    case ImagingError::Kind::UnsupportedFormat:
        return "unsupported format";
    case ImagingError::Kind::Corrupt:
        return "corrupt";
    case ImagingError::Kind::TooLarge:
        return "too large";
    case ImagingError::Kind::CannotWrite:
        return "cannot write";
    case ImagingError::Kind::Cancelled:
        return "cancelled";
    }
    // Reached only when kind holds a value outside the enumerators, such as one cast from an
    // integer.
    return "unknown";
}

} // namespace vistorn::imaging
