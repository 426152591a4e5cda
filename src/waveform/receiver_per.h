// Receiver packet-error-rate sweep over the generator's power levels, as
// internal operations that raise like an export.
#ifndef ZR6050EXT_WAVEFORM_RECEIVER_PER_H
#define ZR6050EXT_WAVEFORM_RECEIVER_PER_H

namespace zr6050ext {

// Levels the filed results may hold for a sweep from startDbm to stopDbm:
// the whole steps of the span plus two (2 for a step of 0), at most the 256
// levels the extension API reports.
int RxPerResultCapacity(double startDbm, double stopDbm, double stepDb);

// Raw results of the last sweep into four caller arrays of bufferSize
// elements; count receives the number of levels measured.
void ReadRxPerResults(double* levelDbm, double* ackRespMaxUs, double* ackRespMinUs, double* perPercent,
                      int bufferSize, int* count);

// ZR6050EXT_RxPer: sweeps one waveform of the waveform list and files the
// level, ACK response times and PER of each level.
void RunRxPerSweep(int waveformIndex, double freqMHz, double startDbm, double stopDbm, double stepDb,
                   int packetCount, int vsgPort, double vsaPowerLevel, double perSetting);

}  // namespace zr6050ext

#endif
