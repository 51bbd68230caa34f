/*
 * Builds the REST tables and answer adapters that data modules use, each named and owned by a
 * QObject. NewRestTable points a table's request at a client, resource and method, and reads its
 * answer from a root element. NewAdapter fills a dataset from a source table's answer.
 */
#include "core/uRestTables.h"

TZKRestFDMemTable* NewRestTable(QObject* owner, TRESTClient* client, const QString& name, const QString& resource,
                                TRESTRequestMethod method, const QString& rootElement)
{
    auto* table = new TZKRestFDMemTable(owner);
    table->setObjectName(name);
    table->RestRequest()->SetClient(client);
    table->RestRequest()->Resource = resource;
    table->RestRequest()->Method = method;
    table->RestResponseDataSetAdapter()->RootElement = rootElement;
    return table;
}

TZKRESTResponseDataSetAdapter* NewAdapter(QObject* owner, const QString& name, TZKRestFDMemTable* source,
                                          MemTable* dataset, const QString& rootElement, bool automatic)
{
    auto* adapter = new TZKRESTResponseDataSetAdapter(owner);
    adapter->setObjectName(name);
    adapter->RootElement = rootElement;
    adapter->SetDataset(dataset);
    adapter->AutoUpdate = automatic;
    adapter->SetZKRestFDMemTable(source);
    return adapter;
}
