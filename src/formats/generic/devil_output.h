#pragma once
// DevIL's writers do not report a failed write: they keep going and say they
// succeeded, so a full disk would rename a cut-short file over a good one.
// While a checked_devil_output exists, DevIL writes through file functions
// of ours that remember any failure.

class checked_devil_output {
  public:
    checked_devil_output();
    ~checked_devil_output(); // DevIL's own file functions again
    checked_devil_output(const checked_devil_output &) = delete;
    checked_devil_output &operator=(const checked_devil_output &) = delete;

    // A write, seek or close failed since this object was made.
    bool failed() const;
    // The system's error code of the first failed call, 0 when it set none.
    int error() const;
};
