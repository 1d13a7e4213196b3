// Builds the shared calibration loop for 4 float lanes, 96 operations a round.
#define CALIBRATION_VECTOR_BYTES 16
#define CALIBRATION_CHAINS 12
#define CALIBRATION_LEVEL sse2
#include "ArithmeticCalibrationBody.h"
