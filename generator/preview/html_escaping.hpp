// The safe forms in which outside text enters the preview page. Every value that comes from the
// document, the file system or the settings goes through one of these before it is written into
// the page; the page's own markup (the line breaks, small print and entities the generator writes
// around the values) is added after, and so stays markup.
//
// Each form also breaks up the template's comment markers ("/*...*/"): the page is filled by later
// replacement steps, and a value that spelled a marker would otherwise be replaced by script.
#pragma once

#include <string>
#include <string_view>

// Text for HTML, in element content and in quoted attribute values alike: & < > " ' and * become
// character references, and each byte that is not part of well-formed UTF-8 becomes U+FFFD.
std::string YFHTMLEscapedString(std::string_view text);

// The inside of a JavaScript string literal, quoted with either quote mark, within a <script>
// element: backslash, quotes and the slash get a backslash; < > & control characters and the two
// Unicode line separators become \uXXXX, so that the text can neither end the string nor the
// element; each byte that is not part of well-formed UTF-8 becomes U+FFFD. Other characters stay
// as they are.
std::string YFJavaScriptEscapedString(std::string_view text);

// A file system path as a URL query value: every byte but the unreserved characters and the
// slash is written %XX (upper-case hex) over the path's UTF-8 bytes. The result still needs
// YFHTMLEscapedString in an attribute (it holds no character that changes there).
std::string YFPercentEscapedPath(std::string_view path);
