// An XMP packet made in memory for the reader and generator tests.
#pragma once

#include <string>

namespace yftest {

// A whole XMP packet around the given rdf:Description content, with every namespace the reader
// uses declared under its standard prefix.
inline std::string xmpPacket(const std::string& body) {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\""
           " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
           " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
           " xmlns:xmpGImg=\"http://ns.adobe.com/xap/1.0/g/img/\""
           " xmlns:xmpTPg=\"http://ns.adobe.com/xap/1.0/t/pg/\""
           " xmlns:stDim=\"http://ns.adobe.com/xap/1.0/sType/Dimensions#\""
           " xmlns:stFnt=\"http://ns.adobe.com/xap/1.0/sType/Font#\""
           " xmlns:xmpG=\"http://ns.adobe.com/xap/1.0/g/\""
           " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\""
           " xmlns:stMfs=\"http://ns.adobe.com/xap/1.0/sType/ManifestItem#\""
           " xmlns:stRef=\"http://ns.adobe.com/xap/1.0/sType/ResourceRef#\">" +
           body + "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"r\"?>";
}

}  // namespace yftest
