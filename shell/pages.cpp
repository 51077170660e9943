#include "shell/pages.h"

#include "platform/host.h"
#include "platform/machine.h"
#include "ui/console.h"

namespace fw {

void restore(int i) {
  movedata(pc::kVideoSegment, static_cast<unsigned>(i * pc::kPageStride), pc::kVideoSegment, 0, pc::kPageBytes);
}

}  // namespace fw
