#pragma once
// The media file kinds the maker's products share: for each kind a display
// name, its sorted upper-case extensions and a ready-made open-dialog filter.
// The picture kind is completed at start-up from the installed decoders.

#include "common/MString.h"
#include "common/MVector.h"

#include <string>

constexpr int MediaKindCount = 23;

enum MediaKind : int {
    MediaText = 0,
    MediaShow = 1,
    MediaPlaylist = 2,
    MediaPreset = 3,
    MediaColourFont = 4,
    MediaUncompiledEffect = 5,
    MediaEffect = 6,
    MediaCubeMap = 7,
    MediaGif = 8,
    MediaVideo = 9,
    MediaVector = 10,
    MediaAudio = 11,
    MediaXml = 12,
    MediaModel = 13,
    MediaPicture = 14,
    MediaServerScript = 15,
    MediaWebcam = 16,
    MediaQrCode = 17,
    MediaDynamicColourMap = 18,
    MediaDynamicCubeMap = 19,
    MediaDynamicGlowMap = 20,
    MediaPreviousFrame = 21,
    MediaPictureAndVideo = 22,
};

// One list per kind: upper-case extensions without the dot, each once,
// sorted after InitMediaFileKinds.
extern MVector<MString> MediaKindExtensions[MediaKindCount];
// One open-dialog filter per kind: description and pattern, each ended by a
// 0 unit, the list ended by one more; empty for a kind without extensions.
extern MVector<char16_t> MediaKindFilters[MediaKindCount];

// The display name, "?" outside 0..22.
MString MediaKindName(int kind);
// Fills the extension lists (from scratch) with the installed decoders'
// extensions in the picture kind; true.
bool InitMediaFileKinds();
// The same with the decoders' extension text given (as
// ListWicDecoderExtensions reports it; empty selects the fixed picture list).
bool InitMediaFileKinds(const MString& decoderExtensions);
// Upper-cases ext and adds it to a kind once; video and picture extensions
// reach the picture-and-video kind too. EPS never counts as a picture.
void AddMediaExtension(int kind, MString ext);
// The installed picture decoders' extensions, one decoder per line
// (".png\n.jpeg,.jpg\n..."); empty when none can be listed.
MString ListWicDecoderExtensions();
// Fills the filters; false when one could not be sized or came out with
// another length than measured (the other kinds are still built).
bool BuildMediaFileFilters();
// A kind's filter as the file dialog takes it.
std::u16string MediaKindFilterText(int kind);
// The all-media wildcard list, empty when it is malformed.
MString GetMediaWildcards();
// True when list holds only '*', '.', digits, A-Z and ';', with as many '*'
// as '.' as ';', and at least one of each.
bool WildcardListIsWellFormed(const MString& list);
