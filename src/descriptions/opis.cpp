// The description records, the shared CurrentOpis and the field tables by name.
#include "descriptions/opis.h"

namespace descriptions {

thread_local OpisType CurrentOpis;
thread_local platform::DosError LastIoError = platform::errNone;

// Index i here, kCueTimeNames[i] and OpisType::ExactCueMs[i] all refer to the same cue time, so
// these three tables must keep one order.
const std::array<CueTimeMember, kCueTimeCount> kCueTimeMembers = {
    &SygnalType::TotMs, &SygnalType::IntMs, &SygnalType::OutMs, &SygnalType::MixMs,
    &SygnalType::NwPMs, &SygnalType::NwKMs, &SygnalType::FInMs, &SygnalType::FOuMs,
    &SygnalType::LpPMs, &SygnalType::LpKMs, &SygnalType::FrPMs, &SygnalType::FrKMs,
};

const std::array<const char*, kCueTimeCount> kCueTimeNames = {
    "TotMs", "IntMs", "OutMs", "MixMs", "NwPMs", "NwKMs",
    "FInMs", "FOuMs", "LpPMs", "LpKMs", "FrPMs", "FrKMs",
};

// Stringizing the member name keeps each entry's Name identical to the member it points to.
#define OPIS_FIELD(name)       \
    OpisFieldInfo {            \
#name, &OpisType::name \
    }

// Entries follow OpisType's declaration order, and their number must equal kOpisFieldCount.
const std::array<OpisFieldInfo, kOpisFieldCount> kOpisFields = {
    OPIS_FIELD(Iarl), OPIS_FIELD(Iart), OPIS_FIELD(Icms), OPIS_FIELD(Tyt),  OPIS_FIELD(Icop),
    OPIS_FIELD(Crd),  OPIS_FIELD(Icrp), OPIS_FIELD(Idim), OPIS_FIELD(Idpi), OPIS_FIELD(Eng),
    OPIS_FIELD(Ignr), OPIS_FIELD(Key),  OPIS_FIELD(Ilgt), OPIS_FIELD(Imed), OPIS_FIELD(Inam),
    OPIS_FIELD(Iplt), OPIS_FIELD(Iprd), OPIS_FIELD(Isbj), OPIS_FIELD(Sft),  OPIS_FIELD(Ishp),
    OPIS_FIELD(Isrc), OPIS_FIELD(Isrf), OPIS_FIELD(Itch), OPIS_FIELD(Pta),  OPIS_FIELD(Wyk),
    OPIS_FIELD(Sol),  OPIS_FIELD(Kom),  OPIS_FIELD(Aut),  OPIS_FIELD(Zak),  OPIS_FIELD(Pro),
    OPIS_FIELD(Wyd),  OPIS_FIELD(Rok),  OPIS_FIELD(Kod),  OPIS_FIELD(Bpm),  OPIS_FIELD(Ktg),
    OPIS_FIELD(Tmc),  OPIS_FIELD(Tmi),  OPIS_FIELD(Tmo),  OPIS_FIELD(Gen),  OPIS_FIELD(Era),
    OPIS_FIELD(Typ),  OPIS_FIELD(Nas),  OPIS_FIELD(Ope),  OPIS_FIELD(Nar),  OPIS_FIELD(Jak),
    OPIS_FIELD(Tot),  OPIS_FIELD(Int),  OPIS_FIELD(Out),  OPIS_FIELD(Mix),  OPIS_FIELD(NwP),
    OPIS_FIELD(NwK),  OPIS_FIELD(FIn),  OPIS_FIELD(FOu),  OPIS_FIELD(LpP),  OPIS_FIELD(LpK),
    OPIS_FIELD(FrP),  OPIS_FIELD(FrK),  OPIS_FIELD(Prg),  OPIS_FIELD(Obw),  OPIS_FIELD(Dah),
    OPIS_FIELD(Arh),  OPIS_FIELD(Dyr),  OPIS_FIELD(Ork),  OPIS_FIELD(Cho),  OPIS_FIELD(Wy2),
    OPIS_FIELD(Wy3),  OPIS_FIELD(Ncd),  OPIS_FIELD(Cas),  OPIS_FIELD(Kat),  OPIS_FIELD(Nad),
    OPIS_FIELD(A1z),  OPIS_FIELD(A2z),  OPIS_FIELD(A3z),  OPIS_FIELD(A4z),  OPIS_FIELD(A5z),
    OPIS_FIELD(A6z),  OPIS_FIELD(A1t),  OPIS_FIELD(A2t),  OPIS_FIELD(A3t),  OPIS_FIELD(A4t),
    OPIS_FIELD(A5t),  OPIS_FIELD(A6t),
};

#undef OPIS_FIELD

// Linear scan with an exact, case-sensitive comparison; the first entry whose Name matches is
// returned.
const OpisFieldInfo* FindOpisField(std::string_view name) {
    for (const OpisFieldInfo& f : kOpisFields) {
        if (name == f.Name) return &f;
    }
    return nullptr;
}

void ClearOpis(OpisType& rec) {
    // Most fields are empty already (every catalog row clears the current description).
    for (const OpisFieldInfo& f : kOpisFields)
        if ((rec.*f.Member).size() != 0) (rec.*f.Member).clear();
    // Without this reset, exact milliseconds left from the previous recording would be applied to
    // the next one's cue texts.
    rec.ExactCueMs = kNoExactCueTimes;
    // Drops both the taken-back Values and the Foreign items, so no item of an earlier chunk is
    // written into a later save.
    rec.Origin = InfoChunkOrigin{};
    rec.PlaceholderTitle = false;
}

OpisType StoredOpis(const OpisType& opis) {
    OpisType stored = opis;
    // The title is emptied only while the flag is set and the text is still the placeholder; a
    // title typed over it since differs from kNoDescriptionTitle and is kept.
    if (stored.PlaceholderTitle && stored.Tyt.str() == kNoDescriptionTitle) stored.Tyt.clear();
    stored.PlaceholderTitle = false;
    // The caller's record keeps its flag and title; only the copy is changed.
    return stored;
}

}  // namespace descriptions
