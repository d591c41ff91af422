// plinkor: an arithmetic drill for the text console.
#include "drill/flow.h"

int main() { return drill::runDrill(); }
