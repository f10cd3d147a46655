# The decoders' tables (src/mail/EncodingDecoders.cpp), made at build time from the Encoding
# Standard's index files in third_party/encoding-standard by a small generator, into
# <build>/generated/mail/EncodingIndexes.h. Targets that compile the decoders depend on
# tabrix-encoding-indexes and include TABRIX_GENERATED_DIR.
set(TABRIX_ENCODING_STANDARD_DIR ${CMAKE_SOURCE_DIR}/third_party/encoding-standard)
set(TABRIX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(TABRIX_ENCODING_INDEXES ${TABRIX_GENERATED_DIR}/mail/EncodingIndexes.h)

add_executable(tabrix-encoding-tables ${CMAKE_SOURCE_DIR}/cmake/encoding-tables/GenerateEncodingTables.cpp)
set_target_properties(tabrix-encoding-tables PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TABRIX_GENERATED_DIR})

# <kind>:<name in the header>=<index file>
set(indexes
  single:Ibm866=index-ibm866.txt
  single:Iso8859_2=index-iso-8859-2.txt
  single:Iso8859_3=index-iso-8859-3.txt
  single:Iso8859_4=index-iso-8859-4.txt
  single:Iso8859_5=index-iso-8859-5.txt
  single:Iso8859_6=index-iso-8859-6.txt
  single:Iso8859_7=index-iso-8859-7.txt
  single:Iso8859_8=index-iso-8859-8.txt
  single:Iso8859_10=index-iso-8859-10.txt
  single:Iso8859_13=index-iso-8859-13.txt
  single:Iso8859_14=index-iso-8859-14.txt
  single:Iso8859_15=index-iso-8859-15.txt
  single:Iso8859_16=index-iso-8859-16.txt
  single:Koi8R=index-koi8-r.txt
  single:Koi8U=index-koi8-u.txt
  single:Macintosh=index-macintosh.txt
  single:Windows874=index-windows-874.txt
  single:Windows1250=index-windows-1250.txt
  single:Windows1251=index-windows-1251.txt
  single:Windows1252=index-windows-1252.txt
  single:Windows1253=index-windows-1253.txt
  single:Windows1254=index-windows-1254.txt
  single:Windows1255=index-windows-1255.txt
  single:Windows1256=index-windows-1256.txt
  single:Windows1257=index-windows-1257.txt
  single:Windows1258=index-windows-1258.txt
  single:XMacCyrillic=index-x-mac-cyrillic.txt
  double:Gb18030=index-gb18030.txt
  ranges:Gb18030Ranges=index-gb18030-ranges.txt
  double:Big5=index-big5.txt
  double:Jis0208=index-jis0208.txt
  double:Jis0212=index-jis0212.txt
  double:EucKr=index-euc-kr.txt)
set(arguments)
set(files)
foreach(entry ${indexes})
  string(REGEX REPLACE "^[^=]*=" "" file ${entry})
  string(REPLACE "=" "=${TABRIX_ENCODING_STANDARD_DIR}/" argument ${entry})
  list(APPEND files ${TABRIX_ENCODING_STANDARD_DIR}/${file})
  list(APPEND arguments ${argument})
endforeach()

add_custom_command(OUTPUT ${TABRIX_ENCODING_INDEXES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TABRIX_GENERATED_DIR}/mail
  COMMAND tabrix-encoding-tables ${TABRIX_ENCODING_INDEXES} ${arguments}
  DEPENDS tabrix-encoding-tables ${files}
  COMMENT "Making the encoding tables from the Encoding Standard's index files"
  VERBATIM)
add_custom_target(tabrix-encoding-indexes DEPENDS ${TABRIX_ENCODING_INDEXES})
