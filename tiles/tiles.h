// Tile records, the tile set, the belt and the rotation viewer.
#pragma once

namespace fw {

// The rotation viewer for the current tile set.
void view();

}  // namespace fw
