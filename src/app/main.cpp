// Entry point of the kvr program: options, platform backends, the instrument.
#include <cstdio>

int main() {
  std::puts("kvr " KVR_VERSION);
  return 0;
}
