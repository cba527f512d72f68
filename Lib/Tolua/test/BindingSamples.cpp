#include "BindingSamples.h"

int SampleShape::created = 0;
int SampleShape::destroyed = 0;
int SampleCounter = 11;

int SampleAdd(int a, int b) { return a + b; }
double SampleHalf(double value) { return value / 2; }
const char* SampleEcho(const char* text) { return text; }
