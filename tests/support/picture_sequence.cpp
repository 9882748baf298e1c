/*
 * Lays out values one by one against a picture, using a single file-wide sequence that holds the
 * picture and the place of the next item. A begin call opens it, replacing one still open, and the
 * last-item flag or endPictured closes it. The state is unguarded, so calls must not overlap
 * between threads.
 */
#include "support/picture_sequence.h"

#include <string>

#include "channels/channels.h"

namespace s2p {

namespace {

const ParsedPicture kNoPicture;

struct Sequence {
    ParsedPicture ownCopy;  // what beginPictured(text) reads into
    const ParsedPicture* picture = &kNoPicture;
    int32_t next = ParsedPicture::Item::kUsedUp;
};

Sequence sequence;

void endSequence() {
    sequence.picture = &kNoPicture;
    sequence.next = ParsedPicture::Item::kUsedUp;
}

}  // namespace

void beginPictured(std::string_view picture) {
    sequence.ownCopy.assign(picture);
    beginPictured(sequence.ownCopy);
}

void beginPictured(const ParsedPicture& picture) {
    sequence.picture = &picture;
    sequence.next = 0;
}

void formatPictured(int32_t channel, double value, uint32_t flags) {
    // The two extra characters leave room for CR and LF after the widest item.
    std::string text(ParsedPicture::kWidestItem + 2, '\0');
    char* end = layOutPictured(*sequence.picture, sequence.next, value, text.data());
    if ((flags & kItemLineEnd) != 0) {
        *end++ = '\r';
        *end++ = '\n';
    }
    text.resize(static_cast<size_t>(end - text.data()));
    // The pieces of one value go out in one write, as the line writer's do.
    if (!text.empty()) writeText(channel, text, 0);
    if ((flags & kItemLastItem) != 0) endSequence();
}

void endPictured(int32_t channel) {
    // After the last item the place is already kUsedUp, so a closing call then writes nothing.
    if (sequence.next != ParsedPicture::Item::kUsedUp) {
        const ParsedPicture& picture = *sequence.picture;
        std::string_view front = picture.front(picture.item(sequence.next));
        if (!front.empty()) writeText(channel, front, 0);
    }
    endSequence();
}

}  // namespace s2p
