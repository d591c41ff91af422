/* The floor the drill is measured against: a plain C program that prints the
 * same banner and prompt, and reads one line. */
#include <stdio.h>

int main(void) {
  char line[256];
  printf("Quillfen -- add/subtract integers numbers\n\n");
  printf("plinkor.exe -- freeware from %s\n", "quillfen.example.org");
  printf("Dedicated to Orlenna\n\n");
  printf("What is your name? ");
  fflush(stdout);
  return fgets(line, sizeof line, stdin) == NULL ? 0 : 0;
}
