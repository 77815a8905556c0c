#pragma once
// The folders the monkey test browses: good pictures mixed with hostile files made here
// (cut short, garbage, headers claiming huge sizes, empty, named as another format).

#include <QString>

namespace vistorn::test {

// Fills `folder` (which exists) with good and hostile files; files already there stay.
void MakeMixedFolder(const QString& folder);

// Only good pictures.
void MakeGoodFolder(const QString& folder);

} // namespace vistorn::test
