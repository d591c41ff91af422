// plinkor: an arithmetic drill for the text console.
#include "console/line_input.h"
#include "console/standard_streams.h"
#include "drill/flow.h"
#include "drill/records_file.h"

int main() {
  // Without all three standard descriptors, records.txt could take the
  // place of standard output; better not to start at all.
  if (!console::openStandardStreams()) {
    return 1;
  }
  drill::ignoreFileSizeLimitSignal();
  console::prepareOutput();
  return drill::runDrill();
}
