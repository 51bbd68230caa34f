#pragma once
// TdmLogin: the data module behind the login form. It fetches the members a super user may act for,
// and copies the member's local (LAN) servers from the member login's answer into the three server
// slots of the settings row. Owned by the login form; main thread only.
#include "core/MemTable.h"
#include "core/ZelkoraRest.h"
#include "core/uDmBase.h"

#include <functional>

class TdmLogin : public TdmBase
{
    Q_OBJECT
public:
    explicit TdmLogin(QObject* owner = nullptr);
    ~TdmLogin() override;

    TZKRestFDMemTable* tableMembers = nullptr;          // GET "members": Id, Name; sorted by Name
    TZKRESTResponseDataSetAdapter* dsaLocalServers = nullptr;   // reads dmMain's member answer
    MemTable* tblLocalServers = nullptr;               // name, ipAddress

    // Asks for the member list; Finished(true) on the main thread when the answer makes the user a
    // super user (UserisSuper is then set for the rest of the run), false otherwise.
    void LoadSuperUserMembers(std::function<void(bool)> Finished);
    // Refreshes the local-server list from the member answer and writes up to three servers into the
    // settings row's LAN slots (left in edit; the next save of the settings writes them). Nothing
    // changes while the settings use a LAN server.
    void SaveLocalAvailableServers();

protected:
    void DataModuleCreate() override;
};

extern TdmLogin* dmLogin;
