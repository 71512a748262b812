#pragma once

// There is no installer: the first start writes a value, within its range, for
// every setting that is missing. Values that exist (even broken ones) stay.
class CFirstRunSettings
{
public:
    // Returns the number of values written.
    static int EnsureAll();
};
