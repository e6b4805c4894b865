/*
 * Builds a data file around a test's rows: a schema with one table element and a string element
 * for each column, then the rows as they stand. Names and rows go in unescaped, so the names must
 * be fit for an XML attribute value.
 */
#include "support/data_file_text.h"

QByteArray dataFileText(const QString& table, const QStringList& columns, const QByteArray& rows)
{
    QByteArray text = R"(<?xml version="1.0" standalone="yes"?>
<NewDataSet>
  <xs:schema id="NewDataSet" xmlns="" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:msdata="urn:schemas-microsoft-com:xml-msdata">
    <xs:element name="NewDataSet" msdata:IsDataSet="true" msdata:Locale="en-US">
      <xs:complexType>
        <xs:choice maxOccurs="unbounded">
          <xs:element name=")"
                      + table.toUtf8() + R"(">
            <xs:complexType>
              <xs:sequence>
)";
    // With minOccurs 0 a row may leave the column out.
    for (const QString& column : columns)
        text += "                <xs:element name=\"" + column.toUtf8() + "\" type=\"xs:string\" minOccurs=\"0\" />\n";
    text += R"(              </xs:sequence>
            </xs:complexType>
          </xs:element>
        </xs:choice>
      </xs:complexType>
    </xs:element>
  </xs:schema>
)";
    return text + rows + "</NewDataSet>\n";
}
