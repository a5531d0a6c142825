// quendrile-diarization-helper: the speaker turns of one recording whose 16 kHz samples come
// on standard input, as one JSON object on standard output.
#include "helpers/diarization/helper.h"
#include "helpers/diarization/model_pins.h"

int main(int argc, char** argv) {
  using namespace quendrile::helpers::diarization;
  return runHelper(argc, argv, {kSegmentationSha256, kEmbeddingSha256}, makeSherpaDiarizer);
}
