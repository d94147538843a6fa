// SPDX-License-Identifier: MIT

#include "run/SetUpProbe.h"

#include <algorithm>
#include <memory>

#include "Tandemomain/StreamParameters.h"
#include "text/Number.h"

namespace tandemo {

namespace {

using TClock = std::chrono::steady_clock;

const TDeviceFacts* FactsOf(const TAudioSystem& System, int Index)
{
    for (const TDeviceFacts& Device : System.Devices)
        if (Device.Index == Index)
            return &Device;
    return nullptr;
}

TRefusedDevice RefusedDevice(const TDeviceFacts* Facts, int Index, bool Input)
{
    TRefusedDevice Device;
    Device.Index = Index;
    if (Facts != nullptr) {
        Device.Name = Facts->Name;
        Device.MaxChannels = Input ? Facts->MaxInputChannels : Facts->MaxOutputChannels;
    }
    return Device;
}

PaSampleFormat LayoutOf(PaSampleFormat Format, bool NonInterleaved)
{
    return NonInterleaved ? Format | paNonInterleaved : Format;
}

// The refused set-up, as sides and a rate to ask about.
struct TSetUp {
    TStreamSides Sides;
    double Rate = 0.0;
};

// One change of one part of the refused set-up, to ask about alone or
// with others.
struct TChange {
    TRefusedPart Part = TRefusedPart::Unknown;
    std::function<void(TSetUp&)> Apply;
    // The change in words, for a fault that found no part.
    std::string Words;
    // What it offers, written into the refusal once it is taken.
    std::function<void(TRefusal&)> Offer;
};

// Whether the library takes the refused set-up with Changes made; nothing
// once the probe is cut short.
std::optional<bool> Takes(TLibraryThread& Library, TProbeBudget& Budget, const TSetUp& Refused,
                          const std::vector<const TChange*>& Changes)
{
    TSetUp Changed = Refused;
    for (const TChange* Change : Changes)
        Change->Apply(Changed);
    const auto Answer =
        AskFormat(Library, Budget, &Changed.Sides.Input, &Changed.Sides.Output, Changed.Rate);
    if (!Answer)
        return std::nullopt;
    return Answer->Accepted();
}

void SetFormat(TSetUp& SetUp, TSampleFormat Format)
{
    const auto Layout = [](PaSampleFormat Old) { return Old & paNonInterleaved; };
    SetUp.Sides.Input.sampleFormat = PaFormatOf(Format) | Layout(SetUp.Sides.Input.sampleFormat);
    SetUp.Sides.Output.sampleFormat = PaFormatOf(Format) | Layout(SetUp.Sides.Output.sampleFormat);
}

// The changes worth asking about, in the order they are tried: the
// devices' default rates (the input's first, as --rate device takes it),
// float32, the channel counts the devices name as theirs and then the
// Test's two (fewer where a device has fewer), and the devices' default low
// latency. Parts already as the devices have them are left out.
std::vector<TChange> ChangesFor(const TAudioSystem& System, const TRunRequest& Request,
                                const TRefusal& Refusal)
{
    std::vector<TChange> Changes;
    std::vector<double> Defaults;
    for (const int Index : {Request.InputDevice, Request.OutputDevice})
        if (const TDeviceFacts* Facts = FactsOf(System, Index);
            Facts != nullptr && Facts->DefaultSampleRate > 0.0 &&
            std::find(Defaults.begin(), Defaults.end(), Facts->DefaultSampleRate) == Defaults.end())
            Defaults.push_back(Facts->DefaultSampleRate);
    for (const double Rate : Defaults)
        if (Rate != Request.SampleRate) {
            const bool IsDefault = Rate == Defaults.front();
            Changes.push_back({TRefusedPart::Rate, [Rate](TSetUp& SetUp) { SetUp.Rate = Rate; },
                               "the rate " + Short(Rate) + " Hz",
                               [Rate, IsDefault](TRefusal& Found) {
                                   Found.OfferedRate = Rate;
                                   Found.OfferedRateIsDefault = IsDefault;
                               }});
        }

    if (Request.Format != TSampleFormat::Float32)
        Changes.push_back(
            {TRefusedPart::Format, [](TSetUp& SetUp) { SetFormat(SetUp, TSampleFormat::Float32); },
             "float32", [](TRefusal& Found) { Found.OfferedFormats = {TSampleFormat::Float32}; }});

    const int In = Request.Setup.InputChannels;
    const int Out = Request.Setup.OutputChannels;
    const int MaxIn = std::max(Refusal.Input.MaxChannels, 1);
    const int MaxOut = std::max(Refusal.Output.MaxChannels, 1);
    std::vector<std::pair<int, int>> Counts;
    for (const std::pair<int, int>& Count :
         {std::pair{std::min(In, MaxIn), std::min(Out, MaxOut)},
          std::pair{std::min(In, std::min(2, MaxIn)), std::min(Out, std::min(2, MaxOut))}})
        if (Count != std::pair{In, Out} &&
            std::find(Counts.begin(), Counts.end(), Count) == Counts.end())
            Counts.push_back(Count);
    for (const auto& [TryIn, TryOut] : Counts) {
        const int InCount = TryIn;
        const int OutCount = TryOut;
        Changes.push_back({TRefusedPart::Channels,
                           [InCount, OutCount](TSetUp& SetUp) {
                               SetUp.Sides.Input.channelCount = InCount;
                               SetUp.Sides.Output.channelCount = OutCount;
                           },
                           std::to_string(InCount) + " input and " + std::to_string(OutCount) +
                               " output channels",
                           [InCount, OutCount](TRefusal& Found) {
                               Found.OfferedInputChannels = InCount;
                               Found.OfferedOutputChannels = OutCount;
                           }});
    }

    const TDeviceFacts* InFacts = FactsOf(System, Request.InputDevice);
    const TDeviceFacts* OutFacts = FactsOf(System, Request.OutputDevice);
    if (Request.Latency.Kind != TLatencyKind::Low && InFacts != nullptr && OutFacts != nullptr) {
        const double InLatency = InFacts->DefaultLowInputLatency;
        const double OutLatency = OutFacts->DefaultLowOutputLatency;
        Changes.push_back({TRefusedPart::Latency,
                           [InLatency, OutLatency](TSetUp& SetUp) {
                               SetUp.Sides.Input.suggestedLatency = InLatency;
                               SetUp.Sides.Output.suggestedLatency = OutLatency;
                           },
                           "the devices' default low latency", [](TRefusal&) {}});
    }
    return Changes;
}

// Every format of the four the library takes in place of the refused one,
// with the other Changes made, so that the fault can name all that fit.
void OfferedFormats(TLibraryThread& Library, TProbeBudget& Budget, const TSetUp& Refused,
                    std::vector<const TChange*> Changes, TSampleFormat RefusedFormat,
                    TRefusal& Refusal)
{
    for (const TSampleFormat Other : SampleFormats) {
        if (Other == TSampleFormat::Float32 || Other == RefusedFormat)
            continue;
        const TChange ToOther{
            TRefusedPart::Format, [Other](TSetUp& SetUp) { SetFormat(SetUp, Other); }, {}, {}};
        std::vector<const TChange*> With;
        for (const TChange* Change : Changes)
            With.push_back(Change->Part == TRefusedPart::Format ? &ToOther : Change);
        const auto Taken = Takes(Library, Budget, Refused, With);
        if (!Taken)
            return;
        if (*Taken)
            Refusal.OfferedFormats.push_back(Other);
    }
}

// The changes the library takes the set-up with: one alone, the first that
// it takes; else the first of each part made together, one more at a
// time, until it takes them, and then without each one it takes them
// without as well. Empty when it takes none, or the probe was cut short.
std::vector<const TChange*> TakenChanges(TLibraryThread& Library, TProbeBudget& Budget,
                                         const TSetUp& Refused, const std::vector<TChange>& All)
{
    for (const TChange& Change : All) {
        const auto Taken = Takes(Library, Budget, Refused, {&Change});
        if (!Taken)
            return {};
        if (*Taken)
            return {&Change};
    }
    std::vector<const TChange*> Together;
    for (const TChange& Change : All)
        if (std::none_of(Together.begin(), Together.end(),
                         [&Change](const TChange* Made) { return Made->Part == Change.Part; }))
            Together.push_back(&Change);
    // One part alone was asked about already.
    std::vector<const TChange*> Made;
    std::optional<bool> Taken = false;
    for (const TChange* Change : Together) {
        Made.push_back(Change);
        if (Made.size() == 1)
            continue;
        Taken = Takes(Library, Budget, Refused, Made);
        if (Taken != false)
            break;
    }
    if (Taken != true)
        return {};
    // The last one made is needed: without it they were refused.
    std::vector<const TChange*> Needed = {Made.back()};
    for (std::size_t Index = 0; Index + 1 < Made.size(); ++Index) {
        std::vector<const TChange*> Without = Needed;
        for (std::size_t Later = Index + 1; Later + 1 < Made.size(); ++Later)
            Without.push_back(Made[Later]);
        const auto Still = Takes(Library, Budget, Refused, Without);
        if (!Still)
            return {};
        if (!*Still)
            Needed.push_back(Made[Index]);
    }
    // In the order they were made, as the fault names them.
    std::vector<const TChange*> Ordered;
    for (const TChange* Change : Made)
        if (std::find(Needed.begin(), Needed.end(), Change) != Needed.end())
            Ordered.push_back(Change);
    return Ordered;
}

PaStreamParameters SideOf(const TDeviceFacts& Device, bool Input, int Channels,
                          TSampleFormat Format)
{
    PaStreamParameters Side{};
    Side.device = Device.Index;
    Side.channelCount = Channels;
    Side.sampleFormat = PaFormatOf(Format);
    Side.suggestedLatency = Input ? Device.DefaultLowInputLatency : Device.DefaultLowOutputLatency;
    Side.hostApiSpecificStreamInfo = nullptr;
    return Side;
}

// One side of a device on its own. False once the probe is cut short.
class TSideProbe {
public:
    TSideProbe(TLibraryThread& OnLibrary, TProbeBudget& Spending, const TDeviceFacts& Facts,
               bool IsInput)
        : Library(OnLibrary), Budget(Spending), Device(Facts), Input(IsInput)
    {
    }

    // Whether the side takes Channels of Format at Rate; nothing once the
    // probe is cut short. A refusal is kept as the reason a part may have
    // taken nothing.
    std::optional<bool> Takes(int Channels, TSampleFormat Format, double Rate)
    {
        const PaStreamParameters Side = SideOf(Device, Input, Channels, Format);
        const auto Answer =
            AskFormat(Library, Budget, Input ? &Side : nullptr, Input ? nullptr : &Side, Rate);
        if (!Answer)
            return std::nullopt;
        if (!Answer->Accepted())
            LastRefusal = *Answer;
        return Answer->Accepted();
    }

    // A part whose every question was answered; the reason of the first
    // one that took nothing.
    template <class TList> void Finished(std::optional<TList>& Part, const TList& Taken)
    {
        Part = Taken;
        if (Taken.empty() && !Accepts.Refusal)
            Accepts.Refusal = LastRefusal;
    }

    TSideAccepts Probe()
    {
        const int Most = Input ? Device.MaxInputChannels : Device.MaxOutputChannels;
        const double Rate = Device.DefaultSampleRate > 0.0 ? Device.DefaultSampleRate : 48000.0;
        Accepts.ChannelsAsked = std::min(Most, MostProbedChannels);
        std::vector<int> Channels;
        for (int Count = 1; Count <= Accepts.ChannelsAsked; ++Count) {
            const auto Taken = Takes(Count, TSampleFormat::Float32, Rate);
            if (!Taken)
                return Accepts;
            if (*Taken)
                Channels.push_back(Count);
        }
        Finished(Accepts.Channels, Channels);
        const int Fewest = Channels.empty() ? std::min(Most, 2) : Channels.front();

        std::vector<TSampleFormat> Formats;
        for (const TSampleFormat Format : SampleFormats) {
            const auto Taken = Takes(Fewest, Format, Rate);
            if (!Taken)
                return Accepts;
            if (*Taken)
                Formats.push_back(Format);
        }
        Finished(Accepts.Formats, Formats);
        const TSampleFormat Format = Formats.empty() ? TSampleFormat::Float32 : Formats.front();

        std::vector<double> Rates;
        for (const double Standard : StandardRates) {
            const auto Taken = Takes(Fewest, Format, Standard);
            if (!Taken)
                return Accepts;
            if (*Taken)
                Rates.push_back(Standard);
        }
        Finished(Accepts.Rates, Rates);
        return Accepts;
    }

private:
    TLibraryThread& Library;
    TProbeBudget& Budget;
    const TDeviceFacts& Device;
    const bool Input;
    TSideAccepts Accepts;
    std::optional<TFormatAnswer> LastRefusal;
};

} // namespace

TProbeBudget::TProbeBudget(std::chrono::milliseconds Total, std::chrono::milliseconds QuestionBound,
                           std::function<bool()> StopWhen)
    : Began(TClock::now()), Deadline(Began + Total), Bound(QuestionBound), Stop(std::move(StopWhen))
{
}

TProbeBudget TProbeBudget::Part(std::chrono::milliseconds Total) const
{
    TProbeBudget Part(Total, Bound, Stop);
    Part.Deadline = std::min(Part.Deadline, Deadline);
    return Part;
}

bool TProbeBudget::Fits()
{
    if (!Cut && ((Stop && Stop()) || TClock::now() + Bound > Deadline))
        Cut = true;
    return !Cut;
}

double TProbeBudget::SpentSeconds() const
{
    return std::chrono::duration<double>(TClock::now() - Began).count();
}

std::optional<TFormatAnswer> AskFormat(TLibraryThread& Library, TProbeBudget& Budget,
                                       const PaStreamParameters* Input,
                                       const PaStreamParameters* Output, double Rate)
{
    if (!Budget.Fits())
        return std::nullopt;
    // Copied, since a question that overruns its bound outlives this call.
    const std::optional<PaStreamParameters> In =
        Input != nullptr ? std::optional(*Input) : std::nullopt;
    const std::optional<PaStreamParameters> Out =
        Output != nullptr ? std::optional(*Output) : std::nullopt;
    // The texts are read on the library thread, right after the question.
    auto Texts = std::make_shared<TFormatAnswer>();
    const TCallResult Asked = Library.Run(
        [In, Out, Rate, Texts] {
            const PaError Code =
                Pa_IsFormatSupported(In ? &*In : nullptr, Out ? &*Out : nullptr, Rate);
            if (Code == paFormatIsSupported)
                return Code;
            const char* Text = Pa_GetErrorText(Code);
            Texts->ErrorText = Text != nullptr ? Text : "";
            if (Code == paUnanticipatedHostError) {
                const PaHostErrorInfo* Info = Pa_GetLastHostErrorInfo();
                if (Info != nullptr && Info->errorText != nullptr)
                    Texts->HostErrorText = Info->errorText;
            }
            return Code;
        },
        Budget.QuestionBound());
    if (!Asked.Returned()) {
        Budget.CutShort();
        return std::nullopt;
    }
    TFormatAnswer Answer = *Texts;
    Answer.Code = Asked.Code;
    return Answer;
}

TRefusal FindRefusedPart(const TAudioSystem& System, const TRunRequest& Request,
                         const TRunOutcome& Refused, TProbeBudget& Budget, TLibraryThread& Library)
{
    TRefusal Refusal;
    Refusal.Rate = Request.SampleRate;
    Refusal.Format = Request.Format;
    Refusal.InputChannels = Request.Setup.InputChannels;
    Refusal.OutputChannels = Request.Setup.OutputChannels;
    Refusal.Latency = Request.Latency;
    const TDeviceFacts* InFacts = FactsOf(System, Request.InputDevice);
    const TDeviceFacts* OutFacts = FactsOf(System, Request.OutputDevice);
    Refusal.Input = RefusedDevice(InFacts, Request.InputDevice, true);
    Refusal.Output = RefusedDevice(OutFacts, Request.OutputDevice, false);
    Refusal.Code = Refused.FormatCode;
    Refusal.ErrorText = Refused.ErrorText;
    Refusal.HostErrorText = Refused.HostErrorText;

    // The sides as the format check was asked about them.
    TStreamSides Sides;
    Sides.Input.device = Request.InputDevice;
    Sides.Input.channelCount = Request.Setup.InputChannels;
    Sides.Input.sampleFormat = LayoutOf(Request.InputFormat, Request.Setup.InputNonInterleaved);
    Sides.Input.suggestedLatency = Refused.SuggestedInputLatency.value_or(
        InFacts != nullptr ? InFacts->DefaultLowInputLatency : 0.0);
    Sides.Output.device = Request.OutputDevice;
    Sides.Output.channelCount = Request.Setup.OutputChannels;
    Sides.Output.sampleFormat = LayoutOf(Request.OutputFormat, Request.Setup.OutputNonInterleaved);
    Sides.Output.suggestedLatency = Refused.SuggestedOutputLatency.value_or(
        OutFacts != nullptr ? OutFacts->DefaultLowOutputLatency : 0.0);

    const TSetUp Asked{Sides, Request.SampleRate};
    const std::vector<TChange> Changes = ChangesFor(System, Request, Refusal);
    const std::vector<const TChange*> Taken = TakenChanges(Library, Budget, Asked, Changes);
    if (!Taken.empty()) {
        Refusal.Parts.clear();
        for (const TChange* Change : Taken) {
            Refusal.Parts.push_back(Change->Part);
            Change->Offer(Refusal);
        }
        Refusal.Part = Refusal.Parts.front();
        if (std::find(Refusal.Parts.begin(), Refusal.Parts.end(), TRefusedPart::Format) !=
            Refusal.Parts.end())
            OfferedFormats(Library, Budget, Asked, Taken, Request.Format, Refusal);
    } else {
        for (const TChange& Change : Changes)
            Refusal.Tried.push_back(Change.Words);
    }
    Refusal.CutShort = Budget.WasCutShort() && Taken.empty();
    Refusal.Seconds = Budget.SpentSeconds();
    return Refusal;
}

TDeviceAccepts ProbeDevice(const TDeviceFacts& Device, TProbeBudget& Budget,
                           TLibraryThread& Library)
{
    TDeviceAccepts Accepts;
    if (Device.MaxInputChannels > 0)
        Accepts.Input = TSideProbe(Library, Budget, Device, true).Probe();
    if (Device.MaxOutputChannels > 0)
        Accepts.Output = TSideProbe(Library, Budget, Device, false).Probe();
    Accepts.CutShort = Budget.WasCutShort();
    Accepts.Seconds = Budget.SpentSeconds();
    return Accepts;
}

} // namespace tandemo
