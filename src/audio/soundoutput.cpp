// Descriptions of the sound devices' result codes.
#include "audio/soundoutput.h"

namespace audio {

// Maps a result code to a fixed English text by linear search. Codes not in the table, including
// any code made outside dsresult, give "Unrecognized Error".
std::string DirectSoundErrorText(int32_t code) {
    struct Text {
        int32_t code;
        const char* text;
    };
    // The table is static constexpr, so it is built at compile time rather than on each call. Each
    // code appears in it once, so the first match is the only one.
    static constexpr Text kTexts[] = {
        {dsresult::kOk, "The request completed successfully."},
        {dsresult::kAllocated,
         "The request failed because resources, such as a priority level, were already in use "
         "by another caller."},
        {dsresult::kControlUnavail,
         "The buffer control (volume, pan, and so on) requested by the caller is not available."},
        {dsresult::kInvalidParam, "An invalid parameter was passed to the returning function."},
        {dsresult::kInvalidCall,
         "This function is not valid for the current state of this object."},
        {dsresult::kGeneric, "An undetermined error occurred inside the DirectSound subsystem."},
        {dsresult::kPrioLevelNeeded,
         "The caller does not have the priority level required for the function to succeed."},
        {dsresult::kOutOfMemory,
         "The DirectSound subsystem could not allocate sufficient memory to complete the "
         "caller's request."},
        {dsresult::kBadFormat, "The specified wave format is not supported."},
        {dsresult::kUnsupported, "The function called is not supported at this time."},
        {dsresult::kNoDriver, "No sound driver is available for use."},
        {dsresult::kAlreadyInitialized, "The object is already initialized."},
        {dsresult::kNoAggregation, "The object does not support aggregation."},
        {dsresult::kNoInterface, "The requested COM interface is not available."},
        {dsresult::kBufferLost, "The buffer memory has been lost and must be restored."},
        {dsresult::kOtherAppHasPrio,
         "Another application has a higher priority level, preventing this call from "
         "succeeding."},
        {dsresult::kUninitialized,
         "The Initialize method has not been called or has not been called successfully before "
         "other methods were called."},
    };
    for (const Text& t : kTexts)
        if (t.code == code) return t.text;
    return "Unrecognized Error";
}

}  // namespace audio
