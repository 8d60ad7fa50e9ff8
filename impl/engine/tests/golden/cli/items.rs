// faultry-expand: --input
//! Which items the CLI hands to the derive, and what it removes from them.
#![allow(dead_code)]

use std::{fmt, io};

const TABLE: [u8; 2] = { [1, 2] };

/// Docs and other attributes stay; the derive attributes expanded before
/// this one are gone, later ones stay.
#[derive(Debug)]
#[derive(Clone, faultry::Error)]
#[derive(PartialEq)]
#[error(transparent)]
pub(crate) struct First<const N: usize = { 1 + 2 }>;

fn not_derived() -> impl Fn() -> u8 {
    || 1
}

mod outer {
    pub mod inner {
        #[derive(Error)]
        #[error(transparent)]
        pub enum Nested {
            A,
        }
    }

    #[derive(::faultry::Error)]
    #[error(transparent)]
    union InModule {
        a: u8,
    }
}

impl<T> Trait for Wrapper<T> where T: Fn() -> u8 {}

#[derive(Debug)]
struct NotAnError;

#[derive(Error, Debug)]
#[error(transparent)]
struct Last(u8, u8);
