#!/usr/bin/python3
"""Writes resources/Templates/Computer Sheet.ott, the word-processor template
of the computer report, from the XML below (checked in, like the device
pictures): run it after changing the XML.

The report fills bookmarks: the field names, a user-defined field by its
caption with "_" for blanks, HARDWARE_NAME / HARDWARE_VALUE in the row of
the hardware table that is copied per device class, and SOFTWARE.
"""
import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "resources", "Templates", "Computer Sheet.ott")

NS = (
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
    'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
    'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" '
    'xmlns:dc="http://purl.org/dc/elements/1.1/" '
    'office:version="1.2"'
)

STAMP = (2024, 1, 1, 0, 0, 0)
MIMETYPE = "application/vnd.oasis.opendocument.text-template"

MANIFEST = f"""<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:version="1.2" manifest:media-type="{MIMETYPE}"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
 <manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>
 <manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>
</manifest:manifest>
"""

META = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document-meta {NS}>
 <office:meta>
  <dc:title>Computer sheet</dc:title>
  <meta:generator>Quorvel template generator</meta:generator>
 </office:meta>
</office:document-meta>
"""

STYLES = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document-styles {NS}>
 <office:font-face-decls>
  <style:font-face style:name="DejaVu Sans" svg:font-family="'DejaVu Sans'" style:font-family-generic="swiss"/>
 </office:font-face-decls>
 <office:styles>
  <style:default-style style:family="paragraph">
   <style:paragraph-properties fo:margin-top="0cm" fo:margin-bottom="0cm"/>
   <style:text-properties style:font-name="DejaVu Sans" fo:font-size="9.5pt" fo:color="#1d2733" fo:language="en" fo:country="US"/>
  </style:default-style>
  <style:style style:name="Standard" style:family="paragraph" style:class="text"/>
  <style:style style:name="Title" style:family="paragraph" style:parent-style-name="Standard">
   <style:paragraph-properties fo:margin-bottom="0.1cm"/>
   <style:text-properties fo:font-size="20pt" fo:color="#22466b"/>
  </style:style>
  <style:style style:name="Subtitle" style:family="paragraph" style:parent-style-name="Standard">
   <style:paragraph-properties fo:margin-bottom="0.5cm" fo:padding-bottom="0.15cm" fo:border-bottom="0.06cm solid #22466b"/>
   <style:text-properties fo:font-size="8pt" fo:color="#6b7885"/>
  </style:style>
  <style:style style:name="Heading" style:family="paragraph" style:parent-style-name="Standard">
   <style:paragraph-properties fo:margin-top="0.5cm" fo:margin-bottom="0.15cm" fo:keep-with-next="always"/>
   <style:text-properties fo:font-size="11pt" fo:font-weight="bold" fo:color="#22466b"/>
  </style:style>
  <style:style style:name="Label" style:family="paragraph" style:parent-style-name="Standard">
   <style:text-properties fo:color="#22466b"/>
  </style:style>
  <style:style style:name="HeaderCell" style:family="paragraph" style:parent-style-name="Standard">
   <style:text-properties fo:color="#ffffff" fo:font-weight="bold"/>
  </style:style>
  <style:style style:name="Software" style:family="paragraph" style:parent-style-name="Standard">
   <style:paragraph-properties fo:line-height="130%"/>
  </style:style>
  <style:style style:name="Footer" style:family="paragraph" style:parent-style-name="Standard">
   <style:paragraph-properties fo:text-align="end"/>
   <style:text-properties fo:font-size="7.5pt" fo:color="#6b7885"/>
  </style:style>
 </office:styles>
 <office:automatic-styles>
  <style:page-layout style:name="Page">
   <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.8cm" fo:margin-bottom="1.2cm" fo:margin-left="2cm" fo:margin-right="2cm"/>
   <style:footer-style><style:header-footer-properties fo:min-height="0.6cm" fo:margin-top="0.3cm"/></style:footer-style>
  </style:page-layout>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="Page">
   <style:footer><text:p text:style-name="Footer">Page <text:page-number text:select-page="current">1</text:page-number></text:p></style:footer>
  </style:master-page>
 </office:master-styles>
</office:document-styles>
"""

FIELDS_GENERAL = [
    ("User name", "USER_NAME"),
    ("Users", "USER"),
    ("Department", "DEPARTMENT"),
    ("IP addresses", "IP_ADDRESSES"),
    ("MAC addresses", "MAC_ADDRESSES"),
    ("Operating system", "WINDOWS_NAME"),
    ("Service pack", "WINDOWS_SP"),
    ("Display settings", "DISPLAY_SETTINGS"),
    ("Disk space", "TOTAL_SPACE"),
    ("Free space", "FREE_SPACE"),
    ("Collected", "COLLECTION_TIME"),
]
FIELDS_ASSET = [
    ("Serial number", "Serial_Number"),
    ("Acquisition date", "Acquisition_Date"),
    ("Guarantee till", "Guarantee_Till"),
    ("Cost", "Cost"),
    ("Additional information", "Additional_Information"),
]


def cell(style, para, inner):
    return (f'<table:table-cell table:style-name="{style}" office:value-type="string">'
            f'<text:p text:style-name="{para}">{inner}</text:p></table:table-cell>')


def field_table(name, fields):
    rows = "".join(
        "<table:table-row>" + cell("LabelCell", "Label", label)
        + cell("ValueCell", "Standard", f'<text:bookmark text:name="{mark}"/>') + "</table:table-row>"
        for label, mark in fields)
    return (f'<table:table table:name="{name}" table:style-name="Card">'
            '<table:table-column table:style-name="ColLabel"/><table:table-column table:style-name="ColValue"/>'
            f"{rows}</table:table>")


HARDWARE = (
    '<table:table table:name="Hardware" table:style-name="Card">'
    '<table:table-column table:style-name="ColLabel"/><table:table-column table:style-name="ColValue"/>'
    "<table:table-header-rows><table:table-row>"
    + cell("HeadCell", "HeaderCell", "Device class") + cell("HeadCell", "HeaderCell", "Devices")
    + "</table:table-row></table:table-header-rows>"
    "<table:table-row>"
    + cell("LabelCell", "Label", '<text:bookmark text:name="HARDWARE_NAME"/>')
    + cell("ValueCell", "Standard", '<text:bookmark text:name="HARDWARE_VALUE"/>')
    + "</table:table-row></table:table>"
)

CONTENT = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document-content {NS}>
 <office:automatic-styles>
  <style:style style:name="Card" style:family="table">
   <style:table-properties style:width="17cm" table:align="left" fo:margin-bottom="0.1cm"/>
  </style:style>
  <style:style style:name="ColLabel" style:family="table-column"><style:table-column-properties style:column-width="5cm"/></style:style>
  <style:style style:name="ColValue" style:family="table-column"><style:table-column-properties style:column-width="12cm"/></style:style>
  <style:style style:name="LabelCell" style:family="table-cell">
   <style:table-cell-properties fo:background-color="#eef2f6" fo:padding="0.1cm" fo:border="0.5pt solid #c9d3dd"/>
  </style:style>
  <style:style style:name="ValueCell" style:family="table-cell">
   <style:table-cell-properties fo:padding="0.1cm" fo:border="0.5pt solid #c9d3dd"/>
  </style:style>
  <style:style style:name="HeadCell" style:family="table-cell">
   <style:table-cell-properties fo:background-color="#22466b" fo:padding="0.1cm" fo:border="0.5pt solid #22466b"/>
  </style:style>
 </office:automatic-styles>
 <office:body>
  <office:text>
   <text:p text:style-name="Title"><text:bookmark text:name="HOST_NAME"/></text:p>
   <text:p text:style-name="Subtitle">Computer sheet of <text:bookmark text:name="DATE"/></text:p>
   <text:p text:style-name="Heading">General</text:p>
   {field_table("General", FIELDS_GENERAL)}
   <text:p text:style-name="Heading">Asset</text:p>
   {field_table("Asset", FIELDS_ASSET)}
   <text:p text:style-name="Heading">Hardware</text:p>
   {HARDWARE}
   <text:p text:style-name="Heading">Software</text:p>
   <text:p text:style-name="Software"><text:bookmark text:name="SOFTWARE"/></text:p>
  </office:text>
 </office:body>
</office:document-content>
"""


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    with zipfile.ZipFile(out, "w") as z:
        # A fixed time keeps the file the same from run to run.
        z.writestr(zipfile.ZipInfo("mimetype", STAMP), MIMETYPE, compress_type=zipfile.ZIP_STORED)
        for name, data in (("content.xml", CONTENT), ("styles.xml", STYLES), ("meta.xml", META),
                           ("META-INF/manifest.xml", MANIFEST)):
            z.writestr(zipfile.ZipInfo(name, STAMP), data, compress_type=zipfile.ZIP_DEFLATED)
    print(out)


if __name__ == "__main__":
    main()
