#pragma once

#include <QString>

namespace vistorn::bench {

// The rows of pictures too large to hold whole, made in `folder`; returns the exit status.
int runHugeRows(const QString& folder);

} // namespace vistorn::bench
