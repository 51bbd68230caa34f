#pragma once
// How every data module makes its REST tables and adapters.
#include "core/ZelkoraRest.h"

// A REST table owned by `owner` on `client` for one resource, its answer read from `rootElement`.
TZKRestFDMemTable* NewRestTable(QObject* owner, TRESTClient* client, const QString& name, const QString& resource,
                                TRESTRequestMethod method, const QString& rootElement);

// An adapter owned by `owner` that fills `dataset` from the element `rootElement` of `source`'s answer,
// by itself when `automatic`.
TZKRESTResponseDataSetAdapter* NewAdapter(QObject* owner, const QString& name, TZKRestFDMemTable* source,
                                          MemTable* dataset, const QString& rootElement, bool automatic);
