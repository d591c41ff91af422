// plinkor: an arithmetic drill for the text console.
#include "console/line_input.h"
#include "drill/flow.h"

int main() {
  console::prepareOutput();
  return drill::runDrill();
}
