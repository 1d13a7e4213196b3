// Builds the shared calibration loop for 16 float lanes, 768 operations a round.
#define CALIBRATION_VECTOR_BYTES 64
#define CALIBRATION_CHAINS 24
#define CALIBRATION_LEVEL avx512
#include "ArithmeticCalibrationBody.h"
