// Builds the shared calibration loop for 8 float lanes, 192 operations a round.
#define CALIBRATION_VECTOR_BYTES 32
#define CALIBRATION_CHAINS 12
#define CALIBRATION_LEVEL avx2
#include "ArithmeticCalibrationBody.h"
