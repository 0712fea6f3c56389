// What a long job is doing while its progress runs: each phase has its own run from 0 to 100 % that never
// goes back, and the next phase starts again from 0. The window names the phase beside its bar, the
// terminal in its bar's line, --json in the "phase" field of each progress event.
#pragma once

#include <cstdint>

namespace base {

enum class ProgressPhase : std::uint8_t {
    none = 0,      // nothing worth following: the query at connection, a single command
    identity,      // the identity read
    download,      // a file from the support server
    erase,         // the box erases its flash (until it answers that the erase has finished)
    programming,   // the image written packet by packet
    verification,  // the box read back and compared with the image
    reading,       // the box read into a file
};

struct PhaseProgress {
    ProgressPhase phase = ProgressPhase::none;
    int percent = 0;  // 0..100
    int target = 0;   // the box's processor the phase works on (0 or 1); 0 for a download
    friend bool operator==(const PhaseProgress&, const PhaseProgress&) = default;
};

// Whether two readings belong to one run of a phase: the same phase on the same processor. Programming both
// processors runs the erase and the programming twice, each from 0.
constexpr bool samePhase(const PhaseProgress& a, const PhaseProgress& b) {
    return a.phase == b.phase && a.target == b.target;
}

// The phase as --json names it: "download", "erase", "programming", "verification", ...
constexpr const char* phaseName(ProgressPhase phase) {
    switch (phase) {
        case ProgressPhase::identity:
            return "identity";
        case ProgressPhase::download:
            return "download";
        case ProgressPhase::erase:
            return "erase";
        case ProgressPhase::programming:
            return "programming";
        case ProgressPhase::verification:
            return "verification";
        case ProgressPhase::reading:
            return "reading";
        case ProgressPhase::none:
            break;
    }
    return "none";
}

// The phase as a person reads it, beside a bar: "Downloading", "Erasing", "Programming", ...
constexpr const char* phaseCaption(ProgressPhase phase) {
    switch (phase) {
        case ProgressPhase::identity:
            return "Reading identity";
        case ProgressPhase::download:
            return "Downloading";
        case ProgressPhase::erase:
            return "Erasing";
        case ProgressPhase::programming:
            return "Programming";
        case ProgressPhase::verification:
            return "Verifying";
        case ProgressPhase::reading:
            return "Reading";
        case ProgressPhase::none:
            break;
    }
    return "";
}

// The phases a user follows: what moves the firmware. The identity read and the single commands take a
// moment and are not reported.
constexpr bool phaseReported(ProgressPhase phase) {
    return phase == ProgressPhase::download || phase == ProgressPhase::erase ||
           phase == ProgressPhase::programming || phase == ProgressPhase::verification ||
           phase == ProgressPhase::reading;
}

// The phases of one job follow each other, and one ends only done or failed, a failure ending the job: a
// phase followed by another phase the user follows has therefore run to its end, whether or not a reading
// at 100 % was seen. The reading that says so, when one is due.
constexpr bool endedBefore(const PhaseProgress& before, const PhaseProgress& next) {
    return phaseReported(before.phase) && phaseReported(next.phase) && !samePhase(before, next) &&
           before.percent < 100;
}

}  // namespace base
