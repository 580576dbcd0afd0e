// Uniform type identifiers of files, Launch Services' role: which type a file name extension
// stands for and the type's description, which is the file's kind text. Types come from the
// declarations of the generator bundles in the Quick Look search path (UTExportedTypeDeclarations
// and UTImportedTypeDeclarations), then from a built-in table of common types. An extension that
// nothing declares gets the platform's dynamic identifier.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.hpp"

namespace platform {

struct TypeDeclaration {
    std::string identifier;
    std::optional<std::string> description;
    std::vector<std::string> extensions;
};

// Bundle declarations first (search order), then the built-in ones.
std::vector<TypeDeclaration> declaredTypes();

// "dyn.a" followed by the tag text in 5-bit groups, most significant bit first, over the alphabet
// "abcdefghkmnpqrstuvwxyz0123456789" (the last group padded with zero bits). The tag text for a
// file name extension is "?0=6:1=<extension>".
std::string dynamicIdentifierForTags(std::string_view tags);
std::string dynamicIdentifierForExtension(std::string_view extension);

// The declared type whose extensions hold this one (ASCII letter case ignored), else the dynamic
// identifier of the extension as given.
std::string preferredIdentifierForExtension(std::string_view extension);

// The description of a declared type; none for types nothing declares (dynamic ones included).
std::optional<std::string> descriptionForIdentifier(std::string_view identifier);

// The content type of a file by its name: "public.folder" for a folder, "public.data" without an
// extension, else the extension's type. None when the file does not exist.
std::optional<std::string> contentTypeOfFile(const std::filesystem::path& path);

// The same, but the types the given generator bundle declares come first: a bundle asked for by
// name (qlmanage -g) handles the files it declares even when it is not in the search path.
std::optional<std::string> contentTypeOfFile(const std::filesystem::path& path,
                                             const std::filesystem::path& preferredBundle);

// The kind text of a file (LSCopyKindStringForURL): "Folder", the description of its type, or
// "Document" when its type has none. None when the file does not exist.
std::optional<std::string> kindOfFile(const std::filesystem::path& path);
// The same for a file URL; none for other URLs.
std::optional<std::string> LSCopyKindStringForURL(const URL& url);

}  // namespace platform
