// What the audio library alone costs at start-up, without Qt: initialise
// it and walk its host APIs and devices as the window's start-up does, then
// report in the same form as the window probes.

#include <sys/resource.h>

#include <portaudio.h>

#include <cstdio>
#include <ctime>

int main()
{
    if (Pa_Initialize() != paNoError)
        return 1;
    int Devices = 0;
    for (PaHostApiIndex Api = 0; Api < Pa_GetHostApiCount(); ++Api)
        if (const PaHostApiInfo* Info = Pa_GetHostApiInfo(Api))
            Devices += Info->deviceCount;
    for (PaDeviceIndex Device = 0; Device < Pa_GetDeviceCount(); ++Device)
        Pa_GetDeviceInfo(Device);

    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    std::printf("exposed_ns=%lld maxrss_kb=%ld devices=%d\n",
                static_cast<long long>(Now.tv_sec) * 1000000000LL + Now.tv_nsec, Usage.ru_maxrss,
                Devices);
    Pa_Terminate();
    return 0;
}
