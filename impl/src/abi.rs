//! The C ABI of `engine/entry.hpp`, and the one safe call over it.

use std::os::raw::c_int;

/// `faultry_buffer` of entry.hpp.
#[repr(C)]
pub(crate) struct FaultryBuffer {
    ptr: *mut u8,
    len: usize,
}

extern "C" {
    fn faultry_expand(input: *const u8, len: usize, flags: u32, out: *mut FaultryBuffer) -> c_int;
    #[cfg(feature = "bridge-tests")]
    fn faultry_echo(input: *const u8, len: usize, out: *mut FaultryBuffer) -> c_int;
    fn faultry_free(buf: *mut FaultryBuffer);
    fn faultry_buffer_size() -> usize;
    fn faultry_never_raw(name: *const u8, len: usize) -> c_int;
}

/// `FAULTRY_FLAG_PROVIDE`: generate `provide` methods.
pub(crate) const FLAG_PROVIDE: u32 = 1;

/// What the engine does with a stream of records.
#[derive(Clone, Copy)]
pub(crate) enum Call {
    /// `faultry_expand` with these flags.
    Expand(u32),
    /// `faultry_echo`: decoded and encoded again, for the bridge's tests.
    #[cfg(feature = "bridge-tests")]
    Echo,
}

/// The engine's output records for `input`, or None when the call fails (its
/// return code, or a buffer of the wrong layout).
pub(crate) fn call_engine(input: &[u8], call: Call) -> Option<Vec<u8>> {
    // Both sides must agree on the layout before the engine writes into it.
    if unsafe { faultry_buffer_size() } != std::mem::size_of::<FaultryBuffer>() {
        return None;
    }
    let mut out = FaultryBuffer {
        ptr: std::ptr::null_mut(),
        len: 0,
    };
    let code = match call {
        Call::Expand(flags) => unsafe {
            faultry_expand(input.as_ptr(), input.len(), flags, &mut out)
        },
        #[cfg(feature = "bridge-tests")]
        Call::Echo => unsafe { faultry_echo(input.as_ptr(), input.len(), &mut out) },
    };
    let result = if code != 0 {
        None
    } else if out.len == 0 {
        Some(Vec::new())
    } else if out.ptr.is_null() {
        None
    } else {
        Some(unsafe { std::slice::from_raw_parts(out.ptr, out.len) }.to_vec())
    };
    unsafe { faultry_free(&mut out) };
    result
}

/// Whether `r#` can never be put before the name (`r#self` is no identifier): the
/// engine's list of such words.
pub(crate) fn never_raw(name: &[u8]) -> bool {
    unsafe { faultry_never_raw(name.as_ptr(), name.len()) != 0 }
}
