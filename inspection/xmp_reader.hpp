// The metadata reader: a design document's XMP packet, read through the XMP Toolkit, as the
// document info dictionary (keys in inspection/document_info_keys.hpp).
//
// This class is the one place that talks to the toolkit. The toolkit's state is process-wide and
// unguarded, so the reader must be used by one request at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "XMP_Const.h"
#include "platform/foundation/value.hpp"

class BKXMPReader {
public:
    // The process's reader, made (and the toolkit started) on first use; null when the toolkit
    // could not start, in which case the next call tries again. Holding the returned pointer keeps
    // the reader alive across invalidateSharedReader() until the request that holds it ends.
    static std::shared_ptr<BKXMPReader> sharedReader();
    // Gives up the shared reader; the next sharedReader() makes a new one. No-op when there is none.
    static void invalidateSharedReader();

    // The title to show for a key text: the main bundle's translation of it, else the text itself.
    static std::string localizedTitleForKey(std::string_view key);

    // Starts the toolkit (its core, then its file handlers); null, with a line in the system log,
    // when either fails. Starts are counted by the toolkit, so readers may overlap.
    static std::shared_ptr<BKXMPReader> create();
    // Stops the toolkit once (file handlers, then core).
    ~BKXMPReader();
    BKXMPReader(const BKXMPReader&) = delete;
    BKXMPReader& operator=(const BKXMPReader&) = delete;

    // The document info dictionary of the file at path (a leading "~" or "~user" is expanded).
    // None for no path, an empty one, nothing there, or a folder. A file that cannot be opened
    // gives an empty dictionary and prints "Unable to open <path>"; a toolkit error ends the
    // reading, prints "ERROR: <message>" and gives what was read before it. Both lines go to
    // standard output, flushed at once. The result belongs to the caller. A PostScript document's
    // creation date that the toolkit made of its %%CreationDate comment is read from the comment
    // instead, as written (postscript_creation_date.hpp).
    std::optional<platform::Dictionary> infoAtPath(std::optional<std::string_view> path);

    // The date of an XMP date record when it has a date, a time (with or without seconds) and a
    // time zone, to the whole second (a fraction is dropped); none otherwise. Throws the toolkit's XMP_Error when it cannot convert the record.
    std::optional<platform::Date> dateFromXMPDate(XMP_DateTime date);

    // The font name without a subset tag: what follows the first "ABCDEF+" (six capitals and a
    // plus) up to the end of that line; the name unchanged when it has no tag.
    std::string _cleanedEmbeddedFontName(std::string_view name);

private:
    BKXMPReader() = default;
};
