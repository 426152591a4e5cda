/* Placeholder main job until the virtual tester core lands. */
#include <stdio.h>

#include "zr6050ext/zr6050ext.h"

int main(void) {
  printf("zr6050ext example placeholder\n");
  return 0;
}
