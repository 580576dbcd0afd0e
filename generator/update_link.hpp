// The address of the maker's software-update service for this generator: a query naming the
// installed bundle's name, version and release and the system it runs on.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

// The service's host: the installed bundle's Info.plist "YFUpdateHost", else the built-in
// default. Only a plain host name (with an optional port) is taken, so that a stray value
// cannot turn the address into another one.
std::string YFUpdateHost();

// "http://HOST/cgi-bin/software/softwareupdate.cgi?su_ver=1.0&app=...&lang=en", blanks written as
// %20 (and nothing else escaped). A value that cannot be had is written as "(null)".
std::string YFUpdateURLString();
// The update address from a given information dictionary (none: every value missing) and host.
std::string YFUpdateURLStringWithInfo(const platform::Dictionary* info, std::string_view host);
// A value as the platform's "%@" formatting writes it: a text as it is, a number in decimal,
// "(null)" for none (or a kind it cannot describe).
std::string YFObjectDescription(const platform::Value* value);

// The same with "&form=XML": the service answers with a property list.
std::string YFUpdateURLStringForXML();
// The same with "&form=HTTP&ref=quicklook": the page's update link.
std::string YFUpdateURLStringForHTTP();
